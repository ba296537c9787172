#pragma once

// A key's measures as people and standards read them: each tone's
// frequency and how far off it is, its level in dBFS and in dBm0, the
// twist, the tone's and the pause's length in milliseconds.

#include "analysis/KeyMeasures.h"

#include <cstdint>
#include <optional>

namespace tonehark {

// A full-scale sine is +3.14 dBm0 (ITU-T G.711).
inline constexpr double FullScaleDbm0 = 3.14;

struct KeyFigures {
    char key = 0;
    double toneMs = 0;
    std::optional<double> pauseMs;  // none for the first key of a channel
    double lowHz = 0, highHz = 0;
    double lowError = 0, highError = 0;  // percent off the nominal frequency
    double lowDbfs = 0, highDbfs = 0;
    double lowDbm0 = 0, highDbm0 = 0;
    double twistDb = 0;  // the high tone's level less the low tone's
    double snrDb = 0;

    bool operator==(const KeyFigures&) const = default;
};

// The figures of `key`, whose tones sounded from `start` to `end` (samples at
// `rate` a second), measured as `measures` (a pause in the same samples).
KeyFigures FiguresOf(char key, std::int64_t start, std::int64_t end, const KeyMeasures& measures, double rate);

}  // namespace tonehark
