// Generated audio cut into contiguous 512-sample blocks, transformed and
// tested for keys block by block, as the capture loop does.

#include "analysis/AudioFFT.h"
#include "analysis/KeyDetector.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tonehark {
namespace {

// The decoded text of a signal whose first block starts `offset` samples in.
std::string Decode(const std::vector<std::int16_t>& signal, std::size_t offset)
{
    AudioFFT fft;
    fft.BuildReverseTable();
    KeyDetector detector;
    testing::StringText text;
    SampleBlock InData{};
    Spectrum OutData{};
    for (std::size_t at = offset; at + BlockSamples <= signal.size(); at += BlockSamples) {
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), BlockSamples, InData.begin());
        fft.RunFft(InData, OutData);
        detector.DetectKeys(OutData, fft.imagOut(), text);
    }
    return text.value;
}

const std::size_t Offsets[] = {0, 97, 256, 401};

struct Scenario {
    const char* name;
    DtmfOptions options;
};

void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

DtmfOptions With(void (*change)(DtmfOptions&))
{
    DtmfOptions options;
    change(options);
    return options;
}

class DecodingTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(DecodingTest, SixteenKeysInRandomOrderAreDecodedExactly)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        DtmfOptions options = GetParam().options;
        options.seed = seed;
        const std::string keys = ShuffledKeys(seed);
        const auto signal = GenerateDtmf(keys, options);
        for (std::size_t offset : Offsets) {
            EXPECT_EQ(Decode(signal, offset), " " + keys) << "seed " << seed << ", offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, DecodingTest,
    ::testing::Values(
        Scenario{"Clean", DtmfOptions{}},
        Scenario{"Quiet", With([](DtmfOptions& o) { o.lowDbfs = o.highDbfs = -40; })},
        Scenario{"Snr20dB", With([](DtmfOptions& o) { o.noiseDbfs = -12 - 20; })},
        Scenario{"Snr10dB", With([](DtmfOptions& o) { o.noiseDbfs = -12 - 10; })},
        Scenario{"HighTone4dBAbove", With([](DtmfOptions& o) { o.highDbfs = -8; })},
        Scenario{"HighTone8dBBelow", With([](DtmfOptions& o) { o.highDbfs = -20; })},
        Scenario{"Short70ms", With([](DtmfOptions& o) { o.onMs = o.offMs = 70; })},
        Scenario{"Long200ms", With([](DtmfOptions& o) { o.onMs = o.offMs = 200; })},
        // Senders may be up to 1.5 % off the nominal frequencies.
        Scenario{"TonesOneAndAHalfPercentLow", With([](DtmfOptions& o) { o.frequencyError = -0.015; })},
        Scenario{"TonesOnePercentLow", With([](DtmfOptions& o) { o.frequencyError = -0.01; })},
        Scenario{"TonesOnePercentHigh", With([](DtmfOptions& o) { o.frequencyError = 0.01; })},
        Scenario{"TonesOneAndAHalfPercentHigh", With([](DtmfOptions& o) { o.frequencyError = 0.015; })},
        Scenario{"TonesOneAndAHalfPercentLowHighTone6dBBelow", With([](DtmfOptions& o) {
                     o.frequencyError = -0.015;
                     o.highDbfs = -18;
                 })},
        Scenario{"TonesOneAndAHalfPercentHighHighTone6dBBelow", With([](DtmfOptions& o) {
                     o.frequencyError = 0.015;
                     o.highDbfs = -18;
                 })}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Tones 3.5 % or more off their nominal frequencies are not DTMF keys.
TEST(Decoding, TonesThreeAndAHalfPercentOffAppendNothing)
{
    for (double error : {-0.035, 0.035}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            DtmfOptions options;
            options.frequencyError = error;
            options.seed = seed;
            const auto signal = GenerateDtmf(ShuffledKeys(seed), options);
            for (std::size_t offset : Offsets) {
                EXPECT_EQ(Decode(signal, offset), " ") << "error " << error << ", seed " << seed << ", offset " << offset;
            }
        }
    }
}

// Presses of one key with short pauses between them stay apart.
TEST(Decoding, KeyPressedTenTimesWith70msPausesIsAppendedTenTimes)
{
    DtmfOptions options;
    options.offMs = 70;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        options.seed = seed;
        options.noiseDbfs = -12 - 30;
        const auto signal = GenerateDtmf("5555555555", options);
        for (std::size_t offset : Offsets) {
            EXPECT_EQ(Decode(signal, offset), " 5555555555") << "seed " << seed << ", offset " << offset;
        }
    }
}

TEST(Decoding, WhiteNoiseAloneAppendsNothing)
{
    for (double level : {-60.0, -10.0}) {
        for (unsigned seed : {5u, 6u}) {
            const auto noise = GenerateNoise(10, level, seed);
            EXPECT_EQ(Decode(noise, 0), " ") << "noise at " << level << " dBFS, seed " << seed;
        }
    }
}

TEST(Decoding, HeldKeyCountsOnceAndAgainAfterARelease)
{
    DtmfOptions held;
    held.onMs = 2000;
    held.offMs = 100;
    for (std::size_t offset : Offsets) {
        EXPECT_EQ(Decode(GenerateDtmf("5", held), offset), " 5") << "offset " << offset;
        EXPECT_EQ(Decode(GenerateDtmf("55", held), offset), " 55") << "offset " << offset;
    }
}

}  // namespace
}  // namespace tonehark
