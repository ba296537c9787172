#pragma once

#include "analysis/Block.h"

#include <array>
#include <cstdint>

namespace tonehark {

// Radix-2 decimation-in-time transform of one block of 16-bit samples into
// its 1024-bin spectrum, X(k) = sum x(n) e^(+i 2 pi n k / 1024), unscaled, in
// natural order. The real part goes to the caller's array, the imaginary part
// stays here. Every value is worked out in double precision from stored
// single-precision operands and stored rounded to single precision, so the
// result does not depend on the optimisation level.
class AudioFFT {
public:
    AudioFFT();

    // The low NumBits bits of Index in reverse order.
    static std::int32_t ReverseBits(std::int32_t Index, const std::uint8_t& NumBits);

    // Fills ReversedBits; must run once before the first RunFft.
    void BuildReverseTable();

    // Transforms InData (only read) into OutData (every entry rewritten) and
    // ImagOut. Allocates nothing.
    void RunFft(const SampleBlock& InData, Spectrum& OutData);

    const std::array<std::int32_t, FftLength>& reversedBits() const { return ReversedBits; }
    const Spectrum& imagOut() const { return ImagOut; }

private:
    std::array<std::int32_t, FftLength> ReversedBits{};
    Spectrum ImagOut{};

    // Every group of a stage walks through the same twiddle sequence, and the
    // sequence depends on nothing but the stage, so it is worked out once, by
    // the same rotation recurrence, and kept. The stage whose butterflies lie
    // BlockEnd apart keeps its factors at [BlockEnd - 1, 2 * BlockEnd - 1).
    std::array<float, FftLength> TwiddleR{};
    std::array<float, FftLength> TwiddleI{};
};

}  // namespace tonehark
