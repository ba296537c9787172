#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace tonehark {

// One transform covers 1024 points; the capture fills the first 512 of them
// and the rest stays zero.
inline constexpr int FftLength = 1024;
inline constexpr int BlockSamples = 512;
// Samples a second of the captured sound: bin k of a transform stands for
// k * CaptureRate / FftLength Hz.
inline constexpr int CaptureRate = 11025;

using SampleBlock = std::array<std::int16_t, FftLength>;
using Spectrum = std::array<float, FftLength>;

// A floating value stored into a 32-bit integer goes to the nearest integer,
// ties to the even one (the default IEEE rounding mode).
inline std::int32_t RoundToInt32(double value)
{
    return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace tonehark
