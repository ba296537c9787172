#pragma once

#include "analysis/Block.h"

#include <array>
#include <cstdint>

namespace tonehark {

// Samples in one detection window: as many as a block.
inline constexpr int WindowSamples = BlockSamples;

// The power of the bins of one window's spectrum, P(j) = |X(j)|^2 for
// j = 0 ... 512, with X the unscaled transform of the window's 512 samples
// zero-padded to 1024 points, as a block is transformed. The bins above 512
// mirror these and are not kept.
using WindowPower = std::array<float, FftLength / 2 + 1>;

// Transforms detection windows with FFTW's real single-precision transform.
// The key tests need only the power of each bin, not the exact rounding of
// the block transform that draws the bars, and this one is several times
// faster, which matters when every block is tested three times.
class WindowTransform {
public:
    WindowTransform();
    ~WindowTransform();
    WindowTransform(const WindowTransform&) = delete;
    WindowTransform& operator=(const WindowTransform&) = delete;

    // Transforms the 512 samples at `samples` into `power`.
    void run(const std::int16_t* samples, WindowPower& power);

private:
    float* In = nullptr;    // 1024 points; the upper half stays zero
    void* Out = nullptr;    // 513 complex bins
    void* Plan = nullptr;
};

}  // namespace tonehark
