#include "decode/PipeInput.h"

#include "tests/decode/SoundFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace tonehark::testing {
namespace {

// A recording played into a pipe by a thread of its own, read back through
// PipeInput and libsndfile.
class PipeInputTest : public ::testing::Test {
protected:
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
        Bytes = ReadAll(Folder / "sound");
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

// Eight megabytes: far more than is looked ahead while the header is read,
// and than is kept once reading goes on.
TEST_P(PipeInputFormatTest, ReadsALongStreamExactlyWithFlatMemory)
{
    const std::vector<std::int16_t> samples = Noise(2 * 2'000'000);
    play(GetParam().format, 44100, 2, samples);

    PipeInput pipe(Read);
    SF_VIRTUAL_IO io = PipeInput::callbacks();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &pipe);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    pipe.opened();
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);

    std::vector<std::int16_t> back;
    std::vector<std::int16_t> chunk(2 * 4096);
    std::size_t mostHeld = 0;
    sf_count_t got;
    while ((got = sf_readf_short(file, chunk.data(), 4096)) > 0) {
        back.insert(back.end(), chunk.begin(), chunk.begin() + 2 * got);
        mostHeld = std::max(mostHeld, pipe.held());
    }
    sf_close(file);
    EXPECT_EQ(pipe.readError(), 0);
    EXPECT_TRUE(back == samples) << back.size() << " of " << samples.size() << " samples";
    EXPECT_LT(mostHeld, static_cast<std::size_t>(2 * PipeInput::ProbeLimit)) << "of a stream of " << Bytes.size();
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
    SF_VIRTUAL_IO io = PipeInput::callbacks();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &pipe);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    pipe.opened();
    EXPECT_EQ(info.frames, 5000);
    std::vector<std::int16_t> back(6000);
    EXPECT_EQ(sf_readf_short(file, back.data(), 6000), 5000);
    back.resize(5000);
    EXPECT_EQ(back, samples);
    sf_close(file);
}

}  // namespace
}  // namespace tonehark::testing
