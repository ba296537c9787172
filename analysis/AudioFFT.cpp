#include "analysis/AudioFFT.h"

#include <cmath>
// TONEHARK_PLAIN_STAGES builds the one-at-a-time butterflies only (the tests
// check that both forms give the same results).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TONEHARK_PLAIN_STAGES)
#define TONEHARK_AVX_STAGES 1
#include <immintrin.h>
#endif

namespace tonehark {

namespace {

constexpr double TwoPi = 6.283185;  // the transform's own value of 2 pi

// One butterfly: the twiddle factor (AR, AI) times the second entry, stored as
// single precision, then subtracted from and added to the first entry.
// (A sum or difference of two single-precision values rounds to the same
// single-precision result whether it is formed in double or in single
// precision, so the last four steps may use either.)
inline void Butterfly(float AR, float AI, float& reJ, float& imJ, float& reK, float& imK)
{
    const float TR = static_cast<float>(static_cast<double>(AR) * reK - static_cast<double>(AI) * imK);
    const float TI = static_cast<float>(static_cast<double>(AI) * reK + static_cast<double>(AR) * imK);
    reK = static_cast<float>(static_cast<double>(reJ) - TR);
    imK = static_cast<float>(static_cast<double>(imJ) - TI);
    reJ = static_cast<float>(static_cast<double>(reJ) + TR);
    imJ = static_cast<float>(static_cast<double>(imJ) + TI);
}

// One stage of butterflies over all groups; the butterflies of a stage are
// independent of each other.
void RunStage(float* re, float* im, const float* twR, const float* twI, std::int32_t BlockEnd)
{
    const std::int32_t BlockSize = BlockEnd * 2;
    for (std::int32_t I = 0; I < FftLength; I += BlockSize) {
        for (std::int32_t N = 0; N < BlockEnd; ++N) {
            const std::int32_t J = I + N;
            const std::int32_t K = J + BlockEnd;
            Butterfly(twR[N], twI[N], re[J], im[J], re[K], im[K]);
        }
    }
}

#ifdef TONEHARK_AVX_STAGES
// The same stage, four butterflies at a time, each lane doing exactly the
// arithmetic of Butterfly. Needs BlockEnd to be a multiple of 4.
__attribute__((target("avx"))) void RunStageAvx(float* re, float* im, const float* twR,
                                                const float* twI, std::int32_t BlockEnd)
{
    const std::int32_t BlockSize = BlockEnd * 2;
    for (std::int32_t I = 0; I < FftLength; I += BlockSize) {
        float* reJ = re + I;
        float* imJ = im + I;
        float* reK = reJ + BlockEnd;
        float* imK = imJ + BlockEnd;
        for (std::int32_t N = 0; N < BlockEnd; N += 4) {
            const __m256d AR = _mm256_cvtps_pd(_mm_loadu_ps(twR + N));
            const __m256d AI = _mm256_cvtps_pd(_mm_loadu_ps(twI + N));
            const __m256d xR = _mm256_cvtps_pd(_mm_loadu_ps(reK + N));
            const __m256d xI = _mm256_cvtps_pd(_mm_loadu_ps(imK + N));
            const __m128 TR = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(AR, xR), _mm256_mul_pd(AI, xI)));
            const __m128 TI = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(AI, xR), _mm256_mul_pd(AR, xI)));
            const __m128 oldR = _mm_loadu_ps(reJ + N);
            const __m128 oldI = _mm_loadu_ps(imJ + N);
            _mm_storeu_ps(reK + N, _mm_sub_ps(oldR, TR));
            _mm_storeu_ps(imK + N, _mm_sub_ps(oldI, TI));
            _mm_storeu_ps(reJ + N, _mm_add_ps(oldR, TR));
            _mm_storeu_ps(imJ + N, _mm_add_ps(oldI, TI));
        }
    }
}

const bool HaveAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif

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
    // Worked in unsigned bits, so that a count above 31 shifts the first bits
    // out instead of overflowing.
    std::uint32_t result = 0;
    const std::uint8_t end = NumBits;
    for (std::uint8_t bit = 0; bit < end; ++bit) {
        result = (result << 1) | static_cast<std::uint32_t>(Index & 1);
        Index /= 2;
    }
    return static_cast<std::int32_t>(result);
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
        const float* twR = TwiddleR.data() + BlockEnd - 1;
        const float* twI = TwiddleI.data() + BlockEnd - 1;
#ifdef TONEHARK_AVX_STAGES
        if (HaveAvx && BlockEnd >= 4) {
            RunStageAvx(OutData.data(), ImagOut.data(), twR, twI, BlockEnd);
            continue;
        }
#endif
        RunStage(OutData.data(), ImagOut.data(), twR, twI, BlockEnd);
    }
}

}  // namespace tonehark
