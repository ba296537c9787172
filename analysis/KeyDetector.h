#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"

#include <array>
#include <cstdint>

namespace tonehark {

// One row of the key table: the key's character and the spectrum bins of its
// low-group and high-group tones.
struct KeyTone {
    char Key;
    int LowBin;
    int HighBin;
};

// The sixteen keys in the order in which they are tested (and appended when
// several sound in one block).
extern const std::array<KeyTone, 16> KeyTones;

// The bins, first to last inclusive, in which a tone of a nominal frequency
// is looked for: within 1.8 % of it.
struct ToneBand {
    int first;
    int last;
    bool operator==(const ToneBand&) const = default;
};
ToneBand BandOf(double frequency);

// The bands of the low group (697, 770, 852, 941 Hz) and the high group
// (1209, 1336, 1477, 1633 Hz).
const std::array<ToneBand, 4>& LowGroupBands();
const std::array<ToneBand, 4>& HighGroupBands();

// Level of bin k: sqrt|Re X(k)| + sqrt|Re X(1023 - k)|, in double precision.
double BinLevel(const Spectrum& OutData, int k);

// Decides, block by block, which keys sound and appends each key that has just
// begun to sound to the decoded text.
class KeyDetector {
public:
    void DetectKeys(const Spectrum& OutData, const Spectrum& ImagOut, DecodedText& Text1);

    std::int32_t threshold() const { return Threshold; }
    const std::array<std::int16_t, 16>& keyLatch() const { return KeyLatch; }

private:
    // The key latch keeps a held key from repeating: 1 while the key has
    // sounded in every block since it was appended, 0 otherwise.
    std::array<std::int16_t, 16> KeyLatch{};
    std::int32_t Threshold = 0;
};

}  // namespace tonehark
