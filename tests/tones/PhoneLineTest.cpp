#include "tones/PhoneLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tonehark::testing {
namespace {

std::vector<float> Sine(double hz, double peak, double seconds)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * PhoneLineRate));
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] = static_cast<float>(peak * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / PhoneLineRate));
    }
    return out;
}

double Power(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x) {
        sum += static_cast<double>(v) * v;
    }
    return sum / static_cast<double>(x.size());
}

// The share of the sound's power at `hz` (its projection on a sine and a
// cosine of that frequency).
double ShareAt(const std::vector<float>& x, double hz)
{
    double re = 0;
    double im = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(n) / PhoneLineRate;
        re += x[n] * std::cos(w);
        im += x[n] * std::sin(w);
    }
    // A sine of peak a gives re^2 + im^2 = (a N / 2)^2 and has the power a^2 / 2.
    const double n = static_cast<double>(x.size());
    return 2 * (re * re + im * im) / (n * n) / Power(x);
}

// The signal-to-error ratio of the codec's output, in dB.
double SnrDb(const std::vector<float>& in, const std::vector<float>& out)
{
    std::vector<float> error(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        error[i] = out[i] - in[i];
    }
    return 10 * std::log10(Power(in) / Power(error));
}

struct CodecCase {
    LineCodec codec;
    std::string name;
    double minSnrDb;
    double maxSnrDb;  // lossy codecs cannot give back the waveform closer than this
};

class PhoneLineTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PhoneLineTest, CarriesAToneWithTheCodecsOwnLoss)
{
    const CodecCase& c = GetParam();
    EXPECT_EQ(CodecName(c.codec), c.name);
    const std::vector<float> in = Sine(1209, 0.3, 1.0);
    const LineSound line = ThroughCodec(in, c.codec);
    ASSERT_EQ(line.error, "");
    ASSERT_EQ(line.samples.size(), in.size());
    EXPECT_NEAR(10 * std::log10(Power(line.samples) / Power(in)), 0.0, 1.5);
    EXPECT_GT(ShareAt(line.samples, 1209), 0.9);
    const double snr = SnrDb(in, line.samples);
    EXPECT_GT(snr, c.minSnrDb);
    EXPECT_LT(snr, c.maxSnrDb);
}

TEST_P(PhoneLineTest, ClipsSoundBeyondFullScaleInsteadOfWrappingIt)
{
    const std::vector<float> in = Sine(697, 1.6, 0.2);
    const LineSound line = ThroughCodec(in, GetParam().codec);
    ASSERT_EQ(line.error, "");
    ASSERT_EQ(line.samples.size(), in.size());
    // A wrapped peak would turn to the other sign; a clipped one keeps its
    // sign and stays near full scale.
    for (std::size_t n = 0; n < in.size(); ++n) {
        if (std::abs(in[n]) > 1.2f) {
            EXPECT_GT(line.samples[n] * in[n], 0.5f) << n;
        }
    }
}

void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, PhoneLineTest,
                         ::testing::Values(CodecCase{LineCodec::MuLaw, "u-law", 30, 45},
                                           CodecCase{LineCodec::ALaw, "A-law", 30, 45},
                                           CodecCase{LineCodec::Gsm610, "GSM 06.10", 3, 25}),
                         [](const auto& info) { return info.param.name == "GSM 06.10" ? std::string("Gsm")
                                                                                       : info.param.name.substr(0, 1) + "law"; });

}  // namespace
}  // namespace tonehark::testing
