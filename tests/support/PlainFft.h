#pragma once

// The transform written out step by step, with the twiddle recurrence run
// afresh in every group: the yardstick that the fast transform must match bit
// for bit.

#include "analysis/AudioFFT.h"
#include "analysis/Block.h"

#include <cmath>
#include <cstdint>

namespace tonehark::testing {

inline void PlainRunFft(const SampleBlock& InData, Spectrum& OutData, Spectrum& ImagOut)
{
    for (std::int32_t I = 0; I < FftLength; ++I) {
        const std::uint8_t bits = 10;
        const std::int32_t J = AudioFFT::ReverseBits(I, bits);
        OutData[J] = static_cast<float>(InData[I]);
        ImagOut[J] = 0;
    }
    std::int32_t BlockEnd = 1;
    std::int32_t BlockSize = 2;
    while (BlockSize <= 1024) {
        const float DeltaAngle = static_cast<float>(6.283185 / BlockSize);
        float Alpha = static_cast<float>(std::sin(static_cast<double>(DeltaAngle) / 2));
        Alpha = static_cast<float>(2.0 * Alpha * Alpha);
        const float Beta = static_cast<float>(std::sin(static_cast<double>(DeltaAngle)));
        for (std::int32_t I = 0; I < 1024; I += BlockSize) {
            float AR = 1;
            float AI = 0;
            std::int32_t J = I;
            for (std::int32_t N = 0; N < BlockEnd; ++N) {
                const std::int32_t K = J + BlockEnd;
                const float TR = static_cast<float>(static_cast<double>(AR) * OutData[K] -
                                                    static_cast<double>(AI) * ImagOut[K]);
                const float TI = static_cast<float>(static_cast<double>(AI) * OutData[K] +
                                                    static_cast<double>(AR) * ImagOut[K]);
                OutData[K] = static_cast<float>(static_cast<double>(OutData[J]) - TR);
                ImagOut[K] = static_cast<float>(static_cast<double>(ImagOut[J]) - TI);
                OutData[J] = static_cast<float>(static_cast<double>(OutData[J]) + TR);
                ImagOut[J] = static_cast<float>(static_cast<double>(ImagOut[J]) + TI);
                const float DeltaAR = static_cast<float>(static_cast<double>(Alpha) * AR +
                                                         static_cast<double>(Beta) * AI);
                AI = static_cast<float>(AI - (static_cast<double>(Alpha) * AI - static_cast<double>(Beta) * AR));
                AR = static_cast<float>(static_cast<double>(AR) - DeltaAR);
                ++J;
            }
        }
        BlockEnd = BlockSize;
        BlockSize *= 2;
    }
}

}  // namespace tonehark::testing
