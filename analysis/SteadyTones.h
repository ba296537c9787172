#pragma once

// What the phases of a press's tones show: a key's tone keeps one frequency
// from its start to its end, so that its phase at the tone's bin advances by
// the same angle from frame to frame; a voice's harmonic glides, and speech
// beside the tone turns at other angles.

#include "analysis/PressMeasures.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tonehark {

// A tone as its phase follows it over the frames of a press.
struct SteadyTone {
    double hz = 0;         // the frequency whose steady phase the frames follow best (0: too few frames)
    double coherence = 0;  // the power that follows it, against the bin's power: 1 for a steady tone alone
    double driftHz = 0;    // the frequency over the second half of the frames less that over the first
    int frames = 0;
};

// The frames of a press that hold both its tones whole: those in which the
// key passed with both tones within 3 dB of their typical power.
std::vector<std::int64_t> FullFrames(const PressFrames& p, double low, double high);

// The press's low tone ([0]) and high tone ([1]) over `frames` (FullFrames).
std::array<SteadyTone, 2> SteadyTones(const PressFrames& p, const std::vector<std::int64_t>& frames);

// Whether two tones are harmonics m and n of one fundamental between minHz
// and maxHz, within `tolerance` of it.
bool OneFundamental(double lowHz, double highHz, double minHz, double maxHz, double tolerance);

}  // namespace tonehark
