#pragma once

// A key's two tones measured on the samples of its steady part: their
// frequencies, their amplitudes, and where they began and ended, closer
// than the frames (5.8 ms apart) can tell.

#include <array>
#include <cstdint>

namespace tonehark {

class FrameAnalysis;

struct ToneFit {
    bool fitted = false;  // false: too little of the press is kept to measure
    // Where the tones began and ended (the first sample after them), in
    // stream samples: where the two tones together, as their steady part
    // shows them, reach half their steady amplitude (the step that fits the
    // samples best, least squares).
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::array<double, 2> hz{};         // the low tone's frequency, the high tone's
    std::array<double, 2> amplitude{};  // their peak amplitudes, full scale 1.0
};

// Fits the two tones of a press whose tones the frames show from about
// `start` to `end` (within a few milliseconds), at about `hz` (within a few
// hertz), on the samples that `frames` keeps. The steady part lies a few
// milliseconds inside those edges; the edges are looked for within a few
// milliseconds of them. `held`: the press still sounds at `end`, whose
// place is kept. `snrDb`: how far the tones stand above everything else in
// 300-3400 Hz; where they stand less than 10 dB above it, the edges lie
// closer to those given, and less than 6 dB, on them.
ToneFit FitTones(const FrameAnalysis& frames, std::int64_t start, std::int64_t end, const std::array<double, 2>& hz,
                 bool held, double snrDb);

}  // namespace tonehark
