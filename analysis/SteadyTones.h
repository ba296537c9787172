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
    double glideHz = 0;    // how far its frequency moved from the first frame to the last (the line
                           // through each frame's frequency, from its phase's advance since the last)
    int frames = 0;
};

// The frames of a press that hold both its tones whole: those in which the
// key passed with both tones within 3 dB of their typical power.
std::vector<std::int64_t> FullFrames(const PressFrames& p, double low, double high);

// The frequency of `tone` from its mean phase advance from frame to frame
// over `frames` (louder frames count more): within a few hertz of a steady
// tone's; the tone's nominal frequency where no two frames follow each
// other.
double AdvanceHz(const PressFrames& p, const std::vector<std::int64_t>& frames, int tone);

// The press's low tone ([0]) and high tone ([1]) over `frames` (FullFrames).
std::array<SteadyTone, 2> SteadyTones(const PressFrames& p, const std::vector<std::int64_t>& frames);

// How far apart (ms) the two steady tones began, and ended (0 when held):
// each tone's edge where its steady part (each frame's phasor taken along
// the phase that the tone keeps over `frames`) falls to half the tone's mean
// amplitude. Speech at a tone's frequency before or after a key moves that
// tone's edge when its power is weighed; turning at other angles, it does
// not move its steady part's.
void SteadyAsynchrony(const PressFrames& p, const std::vector<std::int64_t>& frames,
                      const std::array<SteadyTone, 2>& tones, bool held, double& onsetMs, double& offsetMs);

// How far (dB) the press's steady tones stand above what sounded at their
// own frequencies around it: a frame's narrowband power at a tone (its
// phasor and its two neighbours' either side, turned along the tone's steady
// advance and averaged: a band of about 20 Hz), the upper quartile over
// `frames`, against the middle one of the frames within `reachMs` before the
// press's start and after its end whose five frames lie outside it, near no
// other key; the weaker tone, the better side. A note held through the
// press keeps its frequency and its phase, and stands as high around it;
// speech passing the tone's frequency does not. NoSteadyAbove when no such
// frames are kept.
inline constexpr double NoSteadyAbove = -100;
double SteadyAbove(const PressFrames& p, const std::vector<std::int64_t>& frames,
                   const std::array<SteadyTone, 2>& tones, std::int64_t start, std::int64_t end, bool held,
                   double reachMs);

// How far (dB) the strongest other peak that lasted through the whole press
// stands against its weaker tone: in the spectrum of each bin's least power
// over the frames of the press that hold both tones (each within 3 dB of its
// typical power), the strongest three bins of the keys' band outside the
// tones' main lobes against the weaker tone's. Speech beside a key comes and
// goes and glides; the other notes of a chord last.
double PersistingPeak(const PressFrames& p, double low, double high, int lowBin, int highBin);

// Whether two tones are harmonics m and n of one fundamental between minHz
// and maxHz, within `tolerance` of it.
bool OneFundamental(double lowHz, double highHz, double minHz, double maxHz, double tolerance);

}  // namespace tonehark
