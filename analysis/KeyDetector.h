#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/WindowTransform.h"

#include <array>
#include <cstdint>
#include <utility>

namespace tonehark {

// One row of the key table: the key's character and the spectrum bins of its
// low-group and high-group tones.
struct KeyTone {
    char Key;
    int LowBin;
    int HighBin;
};

// The sixteen keys in the order in which they are tested (and appended when
// several sound in one window).
extern const std::array<KeyTone, 16> KeyTones;

// The nominal frequencies of a key's low and high tone, in Hz.
std::pair<double, double> NominalFrequencies(const KeyTone& key);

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

// The strongest bin of a band in a window's spectrum (the lowest one on a
// tie).
int PeakBin(const WindowPower& power, const ToneBand& band);

// Energy of a tone in a window's spectrum: the strongest bin of its band and
// its two neighbours, as far as they lie in the band, so that a tone is
// measured wherever within its tolerance it lies.
double ToneEnergy(const WindowPower& power, const ToneBand& band);

// The frequency of a steady tone whose strongest bin is `peak`, to a small
// part of a bin: the top of the parabola through the logarithms of the
// power of that bin and its two neighbours.
double PeakFrequency(const WindowPower& power, int peak);

// What one window changed: the key appended, if any, and the keys whose
// latches were cleared (bit i for row i of the key table).
struct KeyChanges {
    int appended = -1;  // row of the key table, or -1
    std::uint16_t released = 0;
};

// Decides, window by window, which key sounds, and appends each key that has
// just begun to sound to the decoded text.
class KeyDetector {
public:
    // Tests the keys on one window's spectrum. The key of row `sounding`,
    // if any, is known to sound still (its tones were followed between
    // windows): failing this window does not count towards its release.
    KeyChanges DetectKeys(const WindowPower& power, DecodedText& Text1, int sounding = -1);
    // A new press of the key of `row` has begun after a pause too short for
    // the windows to see: its latch is cleared, so that the next window in
    // which it passes appends it again. Returns whether it was set.
    bool Release(int row);

    const std::array<std::int16_t, 16>& keyLatch() const { return KeyLatch; }

    // Each of a key's two tones must have more energy than this (in the
    // units of WindowPower): a tone at about -60 dBFS.
    static constexpr double ToneFloor = 7.0e7;
    // Windows in a row that a key must fail before its latch is cleared:
    // one failing window inside a tone is still the same press.
    static constexpr int ReleaseAfter = 2;

private:
    // Whether the key of `row` passes, given the window's one candidate.
    KeyChanges Update(int passingRow, DecodedText& Text1, int sounding);

    // The key latch keeps a held key from repeating: 1 from the window in
    // which the key was appended until it has failed ReleaseAfter windows in
    // a row, 0 otherwise.
    std::array<std::int16_t, 16> KeyLatch{};
    std::array<std::int16_t, 16> Misses{};
};

}  // namespace tonehark
