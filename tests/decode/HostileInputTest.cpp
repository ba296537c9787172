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

// The program's own largest resident size stays below this whatever the
// input says (about 20 MB of it are the mapped libraries; more under the
// sanitizers).
constexpr long PeakBoundKilobytes = 100 * 1024;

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

std::string FlacAt(std::uint32_t rate)
{
    TempFolder folder;
    DtmfOptions options;
    options.sampleRate = 8000;
    EXPECT_EQ(WriteSound(folder / "keys.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, GenerateDtmf("147", options)), "");
    std::string bytes = ReadAll(folder / "keys.flac");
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
    EXPECT_LT(run.peakKilobytes, PeakBoundKilobytes);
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

}  // namespace
}  // namespace tonehark::testing
