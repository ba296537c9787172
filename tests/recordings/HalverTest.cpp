#include "recordings/Halver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tonehark::testing {
namespace {

std::vector<float> HalverSine(double hz, double rate, std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        samples[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    }
    return samples;
}

std::vector<float> Halved(double rate, const std::vector<float>& in, std::size_t piece)
{
    Halver halver(rate);
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        halver.push(in.data() + at, std::min(piece, in.size() - at), out);
    }
    halver.finish(out);
    return out;
}

double HalvedRms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t n = from; n < to; ++n) sum += static_cast<double>(samples[n]) * samples[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// What the keys' analysis reads passes; what would fold into it does not.
TEST(Halver, KeepsTheKeysBandAndKeepsOutWhatWouldFoldIntoIt)
{
    for (const double rate : {22050.0, 44100.0, 16000.0}) {
        const std::size_t count = static_cast<std::size_t>(rate);
        for (const double hz : {500.0, 1633.0, 3400.0}) {
            const std::vector<float> out = Halved(rate, HalverSine(hz, rate, count), 4096);
            EXPECT_NEAR(HalvedRms(out, 1000, out.size() - 1000), 0.5 / std::sqrt(2.0), 0.01) << rate << " Hz, " << hz;
            // Folded over half the output's rate, this tone would land at hz.
            const std::vector<float> folded = Halved(rate, HalverSine(rate / 2 - hz, rate, count), 4096);
            EXPECT_LT(HalvedRms(folded, 1000, folded.size() - 1000), 0.5 / std::sqrt(2.0) * std::pow(10, -60 / 20.0))
                << rate << " Hz, folding onto " << hz;
        }
    }
}

// The output is the filter's sum around every second sample, the first
// output standing for the first sample, however the input comes in pieces.
TEST(Halver, OutputIsTheFilterAtEverySecondSampleWhateverThePieces)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0, 0.3f);
    std::vector<float> in(1001);
    for (float& sample : in) sample = noise(random);
    const std::vector<float> whole = Halved(44100, in, in.size());
    ASSERT_EQ(whole.size(), 501u);
    for (const std::size_t piece : {1u, 7u, 64u}) {
        EXPECT_EQ(Halved(44100, in, piece), whole) << "pieces of " << piece;
    }
    // A plain sum over the filter, around sample 2k, silence outside.
    const Halver halver(44100);
    const std::vector<float>& taps = halver.filter();
    const long half = static_cast<long>(taps.size() / 2);
    for (std::size_t k = 0; k < whole.size(); ++k) {
        double expected = 0;
        for (long n = 0; n < static_cast<long>(taps.size()); ++n) {
            const long j = 2 * static_cast<long>(k) + n - half;
            if (j >= 0 && j < static_cast<long>(in.size())) {
                expected += static_cast<double>(taps[static_cast<std::size_t>(n)]) * in[static_cast<std::size_t>(j)];
            }
        }
        EXPECT_NEAR(whole[k], expected, 1e-5) << "output " << k;
    }
}

}  // namespace
}  // namespace tonehark::testing
