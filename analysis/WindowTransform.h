#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace tonehark {

// Transforms frames of samples with FFTW's real single-precision transform:
// each frame is weighted by a Hann window, zero-padded to the transform's
// length, and the power of its bins P(j) = |X(j)|^2 is kept from bin 0 up
// to a last bin. The key tests need only the power of the bins in the keys'
// band, so the rest is not worked out.
class WindowTransform {
public:
    WindowTransform(int frameSamples, int fftLength, int lastBin);
    ~WindowTransform();
    WindowTransform(const WindowTransform&) = delete;
    WindowTransform& operator=(const WindowTransform&) = delete;

    // Transforms the frameSamples samples at `samples` into `power`
    // (lastBin + 1 entries).
    void run(const std::int16_t* samples, float* power) { run(samples, power, 0); }
    // The same, but only the power of bins `from` to lastBin, into
    // power[0 ... lastBin - from].
    void run(const std::int16_t* samples, float* power, int from);

    // Bin j (at most lastBin) of the last frame transformed, as a complex
    // value: its phase is taken at the frame's first sample.
    std::complex<float> value(int j) const { return static_cast<const std::complex<float>*>(Out)[j]; }

    int frameSamples() const { return Frame; }
    int fftLength() const { return Length; }

private:
    int Frame;
    int Length;
    int Last;
    std::vector<float> Window;
    float* In = nullptr;  // Length points; those after the frame stay zero
    void* Out = nullptr;  // Length / 2 + 1 complex bins (laid out as std::complex<float>)
    void* Plan = nullptr;
};

}  // namespace tonehark
