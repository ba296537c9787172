#include "decode/PipeInput.h"

#include "tests/decode/SoundFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace tonehark::testing {
namespace {

// What the kept bytes may take beyond a bound: the chunk being filled, the
// one the reader is in, and one let go that waits to be filled again.
constexpr std::int64_t Slack = 3 << 16;

// A recording played into a pipe by a thread of its own, read back through
// PipeInput and libsndfile.
class PipeInputTest : public ::testing::Test {
protected:
    // A reader that gives up early closes the pipe under the writer.
    PipeInputTest() { signal(SIGPIPE, SIG_IGN); }

    ~PipeInputTest() override
    {
        if (Read >= 0) {
            close(Read);
        }
        if (Writer.joinable()) {
            Writer.join();
        }
    }

    // The samples as libsndfile wrote them in `format`, played into the pipe.
    void play(int format, int rate, int channels, const std::vector<std::int16_t>& samples)
    {
        ASSERT_EQ(WriteSound(Folder / "sound", format, rate, channels, samples), "");
        play(ReadAll(Folder / "sound"));
    }

    void play(std::string bytes)
    {
        Bytes = std::move(bytes);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        Read = fds[0];
        Writer = std::thread([this, fd = fds[1]] {
            for (std::size_t at = 0; at < Bytes.size();) {
                const ssize_t n = write(fd, Bytes.data() + at, std::min<std::size_t>(Bytes.size() - at, 10000));
                if (n <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(n);
            }
            close(fd);
        });
    }

    // Reads the whole file, 4,096 frames at a time, and closes it.
    static std::vector<std::int16_t> ReadToEnd(SNDFILE* file, int channels)
    {
        std::vector<std::int16_t> back;
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(4096 * channels));
        sf_count_t got;
        while ((got = sf_readf_short(file, chunk.data(), 4096)) > 0) {
            back.insert(back.end(), chunk.begin(), chunk.begin() + got * channels);
        }
        sf_close(file);
        return back;
    }

    TempFolder Folder;
    std::string Bytes;
    int Read = -1;
    std::thread Writer;
};

std::vector<std::int16_t> Noise(std::size_t count)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<std::int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<std::int16_t>(value(rng));
    }
    return samples;
}

struct Stream {
    int format;
    const char* name;
};

void PrintTo(const Stream& s, std::ostream* os)
{
    *os << s.name;
}

class PipeInputFormatTest : public PipeInputTest, public ::testing::WithParamInterface<Stream> {};

// Three megabytes: more than is looked ahead while the header is read, and
// far more than is kept once reading goes on.
TEST_P(PipeInputFormatTest, ReadsALongStreamExactlyWithFlatMemory)
{
    const std::vector<std::int16_t> samples = Noise(2 * 750'000);
    play(GetParam().format, 44100, 2, samples);

    PipeInput pipe(Read);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);

    std::vector<std::int16_t> back;
    std::vector<std::int16_t> chunk(2 * 4096);
    std::int64_t mostHeldOpen = 0;
    sf_count_t got;
    while ((got = sf_readf_short(file, chunk.data(), 4096)) > 0) {
        back.insert(back.end(), chunk.begin(), chunk.begin() + 2 * got);
        mostHeldOpen = std::max(mostHeldOpen, pipe.held());
    }
    sf_close(file);
    EXPECT_EQ(pipe.readError(), 0);
    EXPECT_TRUE(back == samples) << back.size() << " of " << samples.size() << " samples";
    EXPECT_LT(mostHeldOpen, 1 << 20) << "of a stream of " << Bytes.size();
    EXPECT_LE(pipe.mostHeld(), PipeInput::HeaderBound + Slack);
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeInputFormatTest,
                         ::testing::Values(Stream{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "Wav"},
                                           Stream{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "Flac"},
                                           Stream{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "Aiff"}),
                         [](const ::testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

TEST_F(PipeInputTest, AShortWavIsReadWholeWhileItsHeaderIsRead)
{
    // The reader of WAV looks for chunks after the data and comes back.
    const std::vector<std::int16_t> samples = Noise(5000);
    play(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples);

    PipeInput pipe(Read);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 5000);
    EXPECT_EQ(ReadToEnd(file, 1), samples);
}

// The reader of WAV jumps over the data to look for chunks behind it; for
// data longer than the look-ahead that reads as the end of the file, so the
// data is decoded as it arrives rather than held whole first.
TEST_F(PipeInputTest, AWavLongerThanTheLookAheadIsNotHeldWhileItsHeaderIsRead)
{
    const std::vector<std::int16_t> samples = Noise(700'000);  // 1.4 MB
    play(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples);

    PipeInput pipe(Read);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_LT(pipe.mostHeld(), PipeInput::LookAhead + Slack);
    EXPECT_EQ(ReadToEnd(file, 1), samples);
}

// The reader of WAV jumps over a chunk it does not know, and does not come
// back.
TEST_F(PipeInputTest, AWavWithATwoMegabyteChunkBeforeItsDataIsRead)
{
    const std::vector<std::int16_t> samples = Noise(5000);
    play(CraftWav(8000, samples, ZeroChunk("LIST", 2 << 20)));

    PipeInput pipe(Read);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_FALSE(pipe.outgrown());
    EXPECT_EQ(ReadToEnd(file, 1), samples);
}

TEST_F(PipeInputTest, AChunkBeyondTheBoundFailsTheOpenAsOutgrown)
{
    constexpr std::int64_t Bound = 1 << 20;
    play(CraftWav(8000, Noise(5000), ZeroChunk("LIST", 2 << 20)));

    PipeInput pipe(Read, Bound);
    SF_INFO info{};
    EXPECT_EQ(pipe.open(info), nullptr);
    EXPECT_TRUE(pipe.outgrown());
    EXPECT_LE(pipe.mostHeld(), Bound + Slack);
}

// libFLAC reads over padding in order: it passes through, and only the bound
// is kept of it.
TEST_F(PipeInputTest, FlacPaddingBeyondTheBoundPassesThrough)
{
    constexpr std::int64_t Bound = 1 << 20;
    const std::vector<std::int16_t> samples = Noise(5000);
    ASSERT_EQ(WriteSound(Folder / "sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, samples), "");
    WritePaddedFlac(Folder / "padded.flac", ReadAll(Folder / "sound.flac"), 1'500'000, 2);
    play(ReadAll(Folder / "padded.flac"));

    PipeInput pipe(Read, Bound);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(ReadToEnd(file, 1), samples);
    EXPECT_LE(pipe.mostHeld(), Bound + Slack);
    EXPECT_EQ(pipe.readError(), 0);
}

}  // namespace
}  // namespace tonehark::testing
