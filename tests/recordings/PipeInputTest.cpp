#include "recordings/PipeInput.h"

#include "recordings/StopRequest.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <future>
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
        try {
            Gate.set_value();
        } catch (const std::future_error&) {
            // already open
        }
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

    // Writes the first `first` bytes, then waits for the gate (at most ten
    // seconds) before it writes the rest.
    void playInTwo(std::string bytes, std::size_t first)
    {
        Bytes = std::move(bytes);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        Read = fds[0];
        Writer = std::thread([this, first, fd = fds[1], opened = Gate.get_future()] {
            const auto put = [&](std::size_t from, std::size_t to) {
                for (std::size_t at = from; at < to;) {
                    const ssize_t n = write(fd, Bytes.data() + at, to - at);
                    if (n <= 0) {
                        return;
                    }
                    at += static_cast<std::size_t>(n);
                }
            };
            put(0, first);
            opened.wait_for(std::chrono::seconds(10));
            put(first, Bytes.size());
            close(fd);
        });
    }

    TempFolder Folder;
    std::string Bytes;
    int Read = -1;
    std::thread Writer;
    std::promise<void> Gate;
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

TEST_F(PipeInputTest, AShortWavIsReadWhole)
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

// The reader of WAV jumps over the data to look for chunks behind it; that
// reads as the end of the file, so a live stream's header is read without
// waiting for its data, and none of it is held.
TEST_F(PipeInputTest, AWavsHeaderIsReadWithoutWaitingForItsData)
{
    const std::vector<std::int16_t> samples = Noise(200'000);
    ASSERT_EQ(WriteSound(Folder / "sound", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples), "");
    playInTwo(ReadAll(Folder / "sound"), 44 + 1000);

    PipeInput pipe(Read);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);  // while the writer waits
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 200'000);
    EXPECT_LT(pipe.mostHeld(), Slack);
    Gate.set_value();
    EXPECT_EQ(ReadToEnd(file, 1), samples);
}

// Once open, a streamed read gives the whole frames that have arrived as
// soon as there is one; a part frame waits for the rest of it.
TEST_F(PipeInputTest, AStreamedReadGivesTheWholeFramesThatHaveArrived)
{
    const std::vector<std::int16_t> samples = Noise(2 * 5000);
    ASSERT_EQ(WriteSound(Folder / "sound", SF_FORMAT_RAW | SF_FORMAT_PCM_16, 8000, 2, samples), "");
    playInTwo(ReadAll(Folder / "sound"), 4 * 250 + 1);

    PipeInput pipe(Read);
    pipe.streamFrames(4);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> first(2 * 4096);
    ASSERT_EQ(sf_readf_short(file, first.data(), 4096), 250);  // while the writer waits
    first.resize(2 * 250);
    Gate.set_value();
    std::vector<std::int16_t> back = ReadToEnd(file, 2);
    back.insert(back.begin(), first.begin(), first.end());
    EXPECT_TRUE(back == samples);
}

// A wait for a stream that sends nothing ends when the stop is requested,
// and the stream ends there.
TEST_F(PipeInputTest, AStopEndsTheWaitForTheStream)
{
    ASSERT_EQ(WriteSound(Folder / "sound", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, Noise(5000)), "");
    playInTwo(ReadAll(Folder / "sound"), 44 + 1000);

    StopRequest stop;
    PipeInput pipe(Read);
    pipe.stopOn(stop.fd());
    pipe.streamFrames(2);
    SF_INFO info{};
    SNDFILE* file = pipe.open(info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> chunk(4096);
    EXPECT_EQ(sf_readf_short(file, chunk.data(), 4096), 500);  // all that came
    // Made once the read below is likely to wait; the test holds either way.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request(SIGTERM);
    });
    EXPECT_EQ(sf_readf_short(file, chunk.data(), 4096), 0);
    EXPECT_TRUE(pipe.stopped());
    EXPECT_EQ(pipe.readError(), 0);
    stopper.join();
    sf_close(file);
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

// What is looked at before the header is read stays to be read; a mended
// byte is read in place of the stored one; the length is known at the end.
TEST_F(PipeInputTest, PeekedBytesStayMendedBytesReplaceAndTheLengthIsKnownAtTheEnd)
{
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    play(bytes);

    PipeInput pipe(Read);
    EXPECT_EQ(pipe.peek(100'000, 8), bytes.substr(100'000, 8));
    EXPECT_EQ(pipe.peek(0, 12), bytes.substr(0, 12));
    pipe.mend(8, "\xFF\xFF\xFF\xFF");
    bytes.replace(8, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(pipe.length(), std::nullopt);
    pipe.readInOrder();
    pipe.streamFrames(1);
    std::string back;
    std::vector<char> piece(70'000);
    for (std::int64_t got; (got = pipe.read(piece.data(), static_cast<std::int64_t>(piece.size()))) > 0;) {
        back.append(piece.data(), static_cast<std::size_t>(got));
    }
    EXPECT_TRUE(back == bytes) << back.size() << " of " << bytes.size() << " bytes";
    EXPECT_EQ(pipe.length(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(pipe.behind(10), bytes.substr(bytes.size() - 10));
    EXPECT_TRUE(pipe.ready());
    EXPECT_LT(pipe.held(), PipeInput::History + Slack);
}

}  // namespace
}  // namespace tonehark::testing
