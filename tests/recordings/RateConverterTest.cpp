#include "recordings/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tonehark::testing {
namespace {

constexpr double Out = 11025.0;

std::vector<float> Convert(RateConverter& converter, const std::vector<float>& in, std::size_t chunk)
{
    std::vector<float> out;
    const RateConverter::Sink collect = [&](const float* samples, std::size_t count) {
        EXPECT_GT(count, 0u);
        EXPECT_LE(count, RateConverter::PieceSize);
        out.insert(out.end(), samples, samples + count);
    };
    for (std::size_t at = 0; at < in.size(); at += chunk) {
        converter.convert(in.data() + at, std::min(chunk, in.size() - at), collect);
    }
    converter.finish(collect);
    return out;
}

// Silence for `quiet` seconds, then a sine for `sounding` seconds, then
// silence for another `quiet` seconds.
std::vector<float> Burst(double rate, double hz, double quiet, double sounding, float amplitude = 0.5f)
{
    const auto q = static_cast<std::size_t>(quiet * rate);
    const auto s = static_cast<std::size_t>(sounding * rate);
    std::vector<float> signal(2 * q + s, 0.0f);
    for (std::size_t n = 0; n < s; ++n) {
        signal[q + n] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    }
    return signal;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(RateConverterTest, PassesSamplesAtTheSameRateUnchanged)
{
    const std::vector<float> in = Burst(Out, 941, 0.1, 0.3);
    RateConverter converter(Out, Out);
    EXPECT_EQ(Convert(converter, in, 1000), in);
    EXPECT_EQ(converter.error(), "");
}

class RateConverterRateTest : public ::testing::TestWithParam<int> {};

TEST_P(RateConverterRateTest, KeepsLengthTimingAndLevelOfATone)
{
    const double rate = GetParam();
    const std::vector<float> in = Burst(rate, 1209, 1.0, 0.5);
    RateConverter converter(rate, Out);
    const std::vector<float> out = Convert(converter, in, 4096);
    ASSERT_EQ(converter.error(), "");

    const double expectedLength = static_cast<double>(in.size()) * Out / rate;
    EXPECT_NEAR(static_cast<double>(out.size()), expectedLength, 2.0);

    // The tone starts one second in, not later by the filter's delay.
    std::size_t onset = 0;
    while (onset < out.size() && std::fabs(out[onset]) < 0.25f) {
        ++onset;
    }
    EXPECT_NEAR(static_cast<double>(onset), Out, 4.0);
    // Its level is kept (0.5 peak: RMS 0.354), within 0.1 dB.
    const double rms = Rms(out, static_cast<std::size_t>(1.1 * Out), static_cast<std::size_t>(1.4 * Out));
    EXPECT_NEAR(20 * std::log10(rms / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
    // Before and after it there is silence.
    EXPECT_LT(Rms(out, 0, static_cast<std::size_t>(0.9 * Out)), 1e-4);
    EXPECT_LT(Rms(out, static_cast<std::size_t>(1.6 * Out), out.size()), 1e-4);
}

// The output of a chunk is handed on in bounded pieces, however many samples
// the ratio of the rates makes of it: at the lowest rate read, a chunk of
// 4,096 samples becomes more than 45,000.
TEST(RateConverterTest, HandsOnTheOutputOfALargeRatioInBoundedPieces)
{
    constexpr double Lowest = 1000.0;
    const std::vector<float> in = Burst(Lowest, 300, 2.0, 4.0);
    RateConverter converter(Lowest, Out);
    std::size_t pieces = 0;
    std::size_t total = 0;
    const RateConverter::Sink count = [&](const float* /*samples*/, std::size_t n) {
        EXPECT_LE(n, RateConverter::PieceSize);
        ++pieces;
        total += n;
    };
    converter.convert(in.data(), in.size(), count);
    converter.finish(count);
    EXPECT_EQ(converter.error(), "");
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(in.size()) * Out / Lowest, 2.0);
    EXPECT_GE(pieces, total / RateConverter::PieceSize);
}

class RateConverterDownTest : public ::testing::TestWithParam<int> {};

TEST_P(RateConverterDownTest, KeepsSoundAboveTheNewHalfRateOutOfTheBand)
{
    const double rate = GetParam();
    // 7 kHz would fold onto 4,025 Hz; 10 kHz onto 1,025 Hz, among the tones.
    for (const double hz : {7000.0, 10000.0}) {
        if (hz >= rate / 2) {
            continue;
        }
        const std::vector<float> in = Burst(rate, hz, 0.2, 1.0);
        RateConverter converter(rate, Out);
        const std::vector<float> out = Convert(converter, in, 4096);
        const double rms = Rms(out, static_cast<std::size_t>(0.3 * Out), static_cast<std::size_t>(1.1 * Out));
        EXPECT_LT(20 * std::log10(rms / (0.5 / std::sqrt(2.0)) + 1e-12), -90.0) << hz << " Hz";
    }
}

std::string RateName(const ::testing::TestParamInfo<int>& info)
{
    return std::to_string(info.param) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, RateConverterRateTest, ::testing::Values(8000, 16000, 22050, 44100, 48000, 96000), RateName);
INSTANTIATE_TEST_SUITE_P(Rates, RateConverterDownTest, ::testing::Values(16000, 22050, 44100, 48000, 96000), RateName);

}  // namespace
}  // namespace tonehark::testing
