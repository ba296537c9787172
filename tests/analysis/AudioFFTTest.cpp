#include "analysis/AudioFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <set>

namespace tonehark {
namespace {

struct ReverseCase {
    std::int32_t index;
    std::int32_t reversed;
};

void PrintTo(const ReverseCase& c, std::ostream* os)
{
    *os << c.index;
}

class ReverseBitsTest : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseBitsTest, ReversesTheTenLowBits)
{
    const std::uint8_t bits = 10;
    EXPECT_EQ(AudioFFT::ReverseBits(GetParam().index, bits), GetParam().reversed);
}

TEST(ReverseBits, CountsOutsideTheTablesUseAreWellDefined)
{
    const std::uint8_t none = 0;
    const std::uint8_t all = 32;
    const std::uint8_t many = 40;
    EXPECT_EQ(AudioFFT::ReverseBits(0x12345, none), 0);
    EXPECT_EQ(AudioFFT::ReverseBits(1, all), std::int32_t(0x80000000u));
    EXPECT_EQ(AudioFFT::ReverseBits(1, many), 0);  // shifted out
    const std::uint8_t ten = 10;
    EXPECT_EQ(AudioFFT::ReverseBits(-1, ten), 512);  // odd, then -1 / 2 truncates to 0
}

INSTANTIATE_TEST_SUITE_P(Values, ReverseBitsTest,
                         ::testing::Values(ReverseCase{0, 0}, ReverseCase{1, 512}, ReverseCase{3, 768},
                                           ReverseCase{512, 1}, ReverseCase{1023, 1023},
                                           ReverseCase{0b0000000110, 0b0110000000},
                                           ReverseCase{1024 + 1, 512}));  // bits above the tenth are ignored

TEST(BuildReverseTable, TableIsEmptyUntilBuiltThenAnInvolutivePermutation)
{
    AudioFFT fft;
    for (std::int32_t entry : fft.reversedBits()) {
        ASSERT_EQ(entry, 0);
    }
    fft.BuildReverseTable();
    const auto& table = fft.reversedBits();
    const std::int32_t firstEight[] = {0, 512, 256, 768, 128, 640, 384, 896};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(table[i], firstEight[i]) << "entry " << i;
    }
    EXPECT_EQ(table[512], 1);
    EXPECT_EQ(table[1023], 1023);
    std::set<std::int32_t> seen;
    for (int i = 0; i < FftLength; ++i) {
        ASSERT_GE(table[i], 0);
        ASSERT_LT(table[i], FftLength);
        EXPECT_EQ(table[table[i]], i);
        seen.insert(table[i]);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(FftLength));
}

class TransformTest : public ::testing::Test {
protected:
    TransformTest() { fft.BuildReverseTable(); }

    void Run(const SampleBlock& block) { fft.RunFft(block, out); }
    const Spectrum& imag() const { return fft.imagOut(); }

    AudioFFT fft;
    Spectrum out{};
};

// Blocks whose spectrum is known exactly, each with the expected real part of
// every bin; the imaginary part must be zero throughout.
struct ExactCase {
    const char* name;
    std::function<void(SampleBlock&)> fill;
    std::function<float(int)> real;
};

TEST_F(TransformTest, BlocksWithExactSpectraComeOutExactly)
{
    const ExactCase cases[] = {
        {"all zero", [](SampleBlock&) {}, [](int) { return 0.0f; }},
        {"constant 1000", [](SampleBlock& b) { b.fill(1000); },
         [](int k) { return k == 0 ? 1024.0f * 1000 : 0.0f; }},
        {"constant -32768", [](SampleBlock& b) { b.fill(-32768); },
         [](int k) { return k == 0 ? -1024.0f * 32768 : 0.0f; }},
        {"alternating 77",
         [](SampleBlock& b) {
             for (int n = 0; n < FftLength; ++n) b[n] = (n % 2 == 0) ? 77 : -77;
         },
         [](int k) { return k == 512 ? 1024.0f * 77 : 0.0f; }},
        {"impulse at 0", [](SampleBlock& b) { b[0] = -1234; }, [](int) { return -1234.0f; }},
        {"impulse at 512", [](SampleBlock& b) { b[512] = 321; },
         [](int k) { return k % 2 == 0 ? 321.0f : -321.0f; }},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleBlock block{};
        c.fill(block);
        Run(block);
        for (int k = 0; k < FftLength; ++k) {
            ASSERT_EQ(out[k], c.real(k)) << "real part of bin " << k;
            ASSERT_EQ(imag()[k], 0.0f) << "imaginary part of bin " << k;
        }
    }
}

TEST_F(TransformTest, HalfBlockOfAConstantHasOnlyBinZeroAmongTheEvenBins)
{
    SampleBlock block{};
    for (int n = 0; n < BlockSamples; ++n) block[n] = -2500;
    Run(block);
    EXPECT_EQ(out[0], 512.0f * -2500);
    for (int k = 2; k < FftLength; k += 2) {
        ASSERT_EQ(out[k], 0.0f) << "bin " << k;
        ASSERT_EQ(imag()[k], 0.0f) << "bin " << k;
    }
    EXPECT_NE(out[1], 0.0f);  // the odd bins carry the half block's edges
}

TEST_F(TransformTest, InputIsOnlyReadAndBinsZeroAnd512HaveNoImaginaryPart)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int round = 0; round < 20; ++round) {
        SampleBlock block{};
        for (auto& s : block) s = static_cast<std::int16_t>(sample(rng));
        const SampleBlock copy = block;
        Run(block);
        EXPECT_EQ(block, copy);
        EXPECT_EQ(imag()[0], 0.0f);
        EXPECT_EQ(imag()[512], 0.0f);
    }
}

struct SineCase {
    int bin;
    double amplitude;
};

void PrintTo(const SineCase& c, std::ostream* os)
{
    *os << "bin " << c.bin;
}

class SineSignTest : public TransformTest, public ::testing::WithParamInterface<SineCase> {};

TEST_P(SineSignTest, PositiveExponentPutsASineInThePositiveImaginaryPart)
{
    const auto [k0, a] = GetParam();
    SampleBlock sine{};
    SampleBlock cosine{};
    for (int n = 0; n < FftLength; ++n) {
        const double angle = 2 * std::numbers::pi * k0 * n / FftLength;
        sine[n] = static_cast<std::int16_t>(std::lround(a * std::sin(angle)));
        cosine[n] = static_cast<std::int16_t>(std::lround(a * std::cos(angle)));
    }
    const double tolerance = 512 * a * 1e-3;
    Run(sine);
    EXPECT_NEAR(imag()[k0], 512 * a, tolerance);
    EXPECT_NEAR(imag()[FftLength - k0], -512 * a, tolerance);
    EXPECT_NEAR(out[k0], 0, tolerance);
    Run(cosine);
    EXPECT_NEAR(out[k0], 512 * a, tolerance);
    EXPECT_NEAR(out[FftLength - k0], 512 * a, tolerance);
    EXPECT_NEAR(imag()[k0], 0, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Bins, SineSignTest,
                         ::testing::Values(SineCase{1, 30000}, SineCase{71, 10000}, SineCase{123, 500},
                                           SineCase{511, 20000}));

// The transform held against a direct evaluation of the sum in double
// precision with exact twiddles.
TEST_F(TransformTest, MatchesDirectTransformWithinOnePartIn100000)
{
    std::vector<double> cosTable(FftLength);
    std::vector<double> sinTable(FftLength);
    for (int m = 0; m < FftLength; ++m) {
        cosTable[m] = std::cos(2 * std::numbers::pi * m / FftLength);
        sinTable[m] = std::sin(2 * std::numbers::pi * m / FftLength);
    }
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int round = 0; round < 6; ++round) {
        SampleBlock block{};
        const int used = round % 2 == 0 ? FftLength : BlockSamples;  // also as captured: half a block
        for (int n = 0; n < used; ++n) block[n] = static_cast<std::int16_t>(sample(rng));
        Run(block);

        std::vector<double> re(FftLength);
        std::vector<double> im(FftLength);
        double largest = 0;
        for (int k = 0; k < FftLength; ++k) {
            for (int n = 0; n < FftLength; ++n) {
                const int m = (n * k) % FftLength;
                re[k] += block[n] * cosTable[m];
                im[k] += block[n] * sinTable[m];
            }
            largest = std::max(largest, std::hypot(re[k], im[k]));
        }
        for (int k = 0; k < FftLength; ++k) {
            ASSERT_LE(std::hypot(out[k] - re[k], imag()[k] - im[k]), 1e-5 * largest)
                << "round " << round << ", bin " << k;
        }
    }
}

}  // namespace
}  // namespace tonehark
