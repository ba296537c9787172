#include "analysis/AudioFFT.h"

#include <cmath>

namespace tonehark {

namespace {

constexpr double TwoPi = 6.283185;  // the transform's own value of 2 pi

// One stage of butterflies, all groups. Kept apart so that the compiler can
// build a wide-vector version beside the plain one and pick at run time; the
// arithmetic is the same in both, so is the result.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void RunStage(float* __restrict re, float* __restrict im, const float* __restrict twR,
              const float* __restrict twI, std::int32_t BlockEnd)
{
    const std::int32_t BlockSize = BlockEnd * 2;
    for (std::int32_t I = 0; I < FftLength; I += BlockSize) {
        float* reJ = re + I;
        float* imJ = im + I;
        float* reK = re + I + BlockEnd;
        float* imK = im + I + BlockEnd;
        for (std::int32_t N = 0; N < BlockEnd; ++N) {
            const double AR = twR[N];
            const double AI = twI[N];
            const float TR = static_cast<float>(AR * reK[N] - AI * imK[N]);
            const float TI = static_cast<float>(AI * reK[N] + AR * imK[N]);
            const double oldR = reJ[N];
            const double oldI = imJ[N];
            reK[N] = static_cast<float>(oldR - TR);
            imK[N] = static_cast<float>(oldI - TI);
            reJ[N] = static_cast<float>(oldR + TR);
            imJ[N] = static_cast<float>(oldI + TI);
        }
    }
}

}  // namespace

AudioFFT::AudioFFT()
{
    for (std::int32_t BlockEnd = 1, BlockSize = 2; BlockSize <= FftLength;
         BlockEnd = BlockSize, BlockSize *= 2) {
        const float DeltaAngle = static_cast<float>(TwoPi / BlockSize);
        float Alpha = static_cast<float>(std::sin(static_cast<double>(DeltaAngle) / 2));
        Alpha = static_cast<float>(2.0 * Alpha * Alpha);
        const float Beta = static_cast<float>(std::sin(static_cast<double>(DeltaAngle)));
        float AR = 1;
        float AI = 0;
        for (std::int32_t N = 0; N < BlockEnd; ++N) {
            TwiddleR[BlockEnd - 1 + N] = AR;
            TwiddleI[BlockEnd - 1 + N] = AI;
            const float DeltaAR = static_cast<float>(static_cast<double>(Alpha) * AR + static_cast<double>(Beta) * AI);
            AI = static_cast<float>(AI - (static_cast<double>(Alpha) * AI - static_cast<double>(Beta) * AR));
            AR = static_cast<float>(static_cast<double>(AR) - DeltaAR);
        }
    }
}

std::int32_t AudioFFT::ReverseBits(std::int32_t Index, const std::uint8_t& NumBits)
{
    std::int32_t result = 0;
    const std::uint8_t end = NumBits;
    for (std::uint8_t bit = 0; bit < end; ++bit) {
        result = (result * 2) | (Index & 1);
        Index /= 2;
    }
    return result;
}

void AudioFFT::BuildReverseTable()
{
    const std::uint8_t bits = 10;
    for (std::size_t i = 0; i < ReversedBits.size(); ++i) {
        ReversedBits[i] = ReverseBits(static_cast<std::int32_t>(i), bits);
    }
}

void AudioFFT::RunFft(const SampleBlock& InData, Spectrum& OutData)
{
    for (std::int32_t I = 0; I < FftLength; ++I) {
        const std::int32_t J = ReversedBits[I];
        OutData[J] = static_cast<float>(InData[I]);
        ImagOut[J] = 0;
    }
    for (std::int32_t BlockEnd = 1; BlockEnd < FftLength; BlockEnd *= 2) {
        RunStage(OutData.data(), ImagOut.data(), TwiddleR.data() + BlockEnd - 1,
                 TwiddleI.data() + BlockEnd - 1, BlockEnd);
    }
}

}  // namespace tonehark
