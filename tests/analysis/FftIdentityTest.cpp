#include "analysis/AudioFFT.h"
#include "tests/support/PlainFft.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace tonehark {
namespace {

// The transform must give exactly what the step-by-step form gives, down to
// the sign of a zero, however its butterflies are grouped.
TEST(FftIdentity, SameBitsAsTheStepByStepForm)
{
    AudioFFT fft;
    fft.BuildReverseTable();
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_int_distribution<int> small(-3, 3);
    for (int round = 0; round < 40; ++round) {
        SampleBlock block{};
        const int used = round % 2 == 0 ? FftLength : BlockSamples;
        for (int n = 0; n < used; ++n) {
            // some rounds with tiny values, where signed zeros turn up
            block[n] = static_cast<std::int16_t>(round % 4 < 2 ? sample(rng) : small(rng));
        }
        Spectrum fast{};
        fft.RunFft(block, fast);
        Spectrum plain{};
        Spectrum plainImag{};
        testing::PlainRunFft(block, plain, plainImag);
        for (int k = 0; k < FftLength; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[k]), std::bit_cast<std::uint32_t>(plain[k]))
                << "real part, round " << round << ", bin " << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fft.imagOut()[k]), std::bit_cast<std::uint32_t>(plainImag[k]))
                << "imaginary part, round " << round << ", bin " << k;
        }
    }
}

}  // namespace
}  // namespace tonehark
