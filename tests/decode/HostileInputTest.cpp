// Recordings, streams, names and standard streams crafted to misbehave: the
// decode mode keeps its memory bounded whatever a header claims, reports
// each fault in one line of its own words, and prints names escaped.

#include "tests/decode/DecodeRuns.h"
#include "tests/decode/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

// The program's largest resident size when it decodes a short recording:
// mostly the libraries it maps (more under the sanitizers).
long BaselinePeakKilobytes()
{
    static const long peak = [] {
        TempFolder folder;
        WriteAll(folder / "short.wav", CraftWav(8000, std::vector<std::int16_t>(8000, 0)));
        const ProgramRun run = Decode({(folder / "short.wav").string()});
        EXPECT_EQ(run.status, 1) << run.err;
        return run.peakKilobytes;
    }();
    return peak;
}

const std::string Keys = "147*";

std::vector<std::int16_t> KeySamples(int rate)
{
    DtmfOptions options;
    options.sampleRate = rate;
    return GenerateDtmf(Keys, options);
}

std::vector<std::int16_t> Noise(std::size_t count, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-3000, 3000);
    std::vector<std::int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<std::int16_t>(value(rng));
    }
    return samples;
}

std::string KeysFlac()
{
    TempFolder folder;
    EXPECT_EQ(WriteSound(folder / "keys.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, KeySamples(8000)), "");
    return ReadAll(folder / "keys.flac");
}

std::string FlacAt(std::uint32_t rate)
{
    std::string bytes = KeysFlac();
    SetFlacSampleRate(bytes, rate);
    return bytes;
}

// ---------------------------------------------------------------------------
// Sample rates

struct RateCase {
    const char* name;
    std::function<std::string()> bytes;
    int status;
    std::string err;  // after "tonehark: NAME: "
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(HeaderRateTest, IsRefusedOrReadWithBoundedMemory)
{
    const RateCase& c = GetParam();
    TempFolder folder;
    const fs::path file = folder / "crafted";
    WriteAll(file, c.bytes());
    const ProgramRun run = Decode({file.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err.empty() ? "" : "tonehark: " + file.string() + ": " + c.err + "\n");
    EXPECT_LT(run.peakKilobytes, BaselinePeakKilobytes() + 16 * 1024);
}

const std::string OutOfRange = " Hz (1000 to 1000000 Hz are read)";

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderRateTest,
    ::testing::Values(
        // Each 4,096 samples of these once became 45 million at 11,025 Hz.
        RateCase{"Wav1Hz", [] { return CraftWav(1, Noise(4096)); }, 2, "Unusable sample rate in the header: 1" + OutOfRange},
        RateCase{"Wav999Hz", [] { return CraftWav(999, Noise(4096)); }, 2, "Unusable sample rate in the header: 999" + OutOfRange},
        RateCase{"Wav1000001Hz", [] { return CraftWav(1'000'001, Noise(4096)); }, 2,
                 "Unusable sample rate in the header: 1000001" + OutOfRange},
        RateCase{"Flac1Hz", [] { return FlacAt(1); }, 2, "Unusable sample rate in the header: 1" + OutOfRange},
        RateCase{"FlacHighestItCanSay", [] { return FlacAt((1 << 20) - 1); }, 2,
                 "Unusable sample rate in the header: 1048575" + OutOfRange},
        // The edges are read: a minute at 1,000 Hz, half a second at 1 MHz.
        RateCase{"Wav1000Hz", [] { return CraftWav(1000, Noise(60'000)); }, 1, ""},
        RateCase{"Wav1000000Hz", [] { return CraftWav(1'000'000, Noise(500'000)); }, 1, ""}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pipes

// 32 MB of FLAC padding, four times what is kept of a pipe while a header is
// read: it passes through, and the keys behind it are decoded.
TEST(PipeTest, FlacPaddingBeyondTheBoundDecodesWithBoundedMemory)
{
    BaselinePeakKilobytes();
    TempFolder folder;
    {
        std::string flac = KeysFlac();
        AddFlacPadding(flac, (1 << 24) - 1, 2);
        WriteAll(folder / "padded.flac", flac);
    }
    const ProgramRun run = Decode({"-"}, StandardInputFrom(folder / "padded.flac"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Keys + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.peakKilobytes, BaselinePeakKilobytes() + 12 * 1024);
}

TEST(PipeTest, AWavWithATwoMegabyteChunkBeforeItsDataDecodes)
{
    const ProgramRun run = Decode({"-"}, StandardInput(CraftWav(8000, KeySamples(8000), ZeroChunk("LIST", 2 << 20))));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Keys + "\n");
    EXPECT_EQ(run.err, "");
}

// As a file it decodes; through a pipe the header would need more than is
// kept, and the error says so.
TEST(PipeTest, AHeaderBeyondTheBoundFailsWithAMessageThatSaysSo)
{
    TempFolder folder;
    WriteAll(folder / "big-header.wav", CraftWav(8000, KeySamples(8000), ZeroChunk("LIST", 9 << 20)));
    BaselinePeakKilobytes();  // measured while the test holds no large file
    const ProgramRun asFile = Decode({(folder / "big-header.wav").string()});
    EXPECT_EQ(asFile.status, 0) << asFile.err;
    EXPECT_EQ(asFile.out, Keys + "\n");

    const ProgramRun onPipe = Decode({"-"}, StandardInputFrom(folder / "big-header.wav"));
    EXPECT_EQ(onPipe.status, 2);
    EXPECT_EQ(onPipe.out, "");
    EXPECT_EQ(onPipe.err, "tonehark: (standard input): The header reaches beyond the first 8 MiB, all that is kept of a "
                          "pipe; decode it as a file\n");
    EXPECT_LT(onPipe.peakKilobytes, BaselinePeakKilobytes() + 12 * 1024);
}

}  // namespace
}  // namespace tonehark::testing
