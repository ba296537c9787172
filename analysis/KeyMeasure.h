#pragma once

// What is measured of a press once it is judged: its tones' frequencies and
// levels on the samples of its steady part (ToneFit), where they began and
// ended, and their signal-to-noise ratio over the frames that lie within it.

#include "analysis/KeyMeasures.h"
#include "analysis/KeyPress.h"

#include <cstdint>

namespace tonehark {

struct MeasuredPress {
    std::int64_t start = 0;  // where its tones began and ended, in stream samples
    std::int64_t end = 0;
    KeyMeasures measures;  // without the pause, which the detector knows
};

// Measures `press`, whose tones sounded from about `start` to `end`
// (`held`: still sounding there), on what `frames` keeps; `judged` is its
// judgement where it was just judged (its tones' powers and frequencies are
// taken from there, where found).
MeasuredPress MeasurePress(const FrameAnalysis& frames, const Candidates& candidates, const Press& press,
                           std::int64_t start, std::int64_t end, bool held, const Verdict* judged = nullptr);

}  // namespace tonehark
