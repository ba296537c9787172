#include "profiles/KeyFigures.h"

#include "analysis/KeyDetector.h"

#include <algorithm>

namespace tonehark {

KeyFigures FiguresOf(char key, std::int64_t start, std::int64_t end, const KeyMeasures& measures, double rate)
{
    KeyFigures f;
    f.key = key;
    f.toneMs = static_cast<double>(end - start) * 1000 / rate;
    if (measures.pause) {
        f.pauseMs = static_cast<double>(*measures.pause) * 1000 / rate;
    }
    f.lowHz = measures.lowHz;
    f.highHz = measures.highHz;
    const auto row = std::find_if(KeyTones.begin(), KeyTones.end(), [&](const KeyTone& k) { return k.Key == key; });
    if (row != KeyTones.end()) {
        const auto [low, high] = NominalFrequencies(*row);
        f.lowError = 100 * (measures.lowHz - low) / low;
        f.highError = 100 * (measures.highHz - high) / high;
    }
    f.lowDbfs = measures.lowDbfs;
    f.highDbfs = measures.highDbfs;
    f.lowDbm0 = measures.lowDbfs + FullScaleDbm0;
    f.highDbm0 = measures.highDbfs + FullScaleDbm0;
    f.twistDb = measures.highDbfs - measures.lowDbfs;
    f.snrDb = measures.snrDb;
    return f;
}

}  // namespace tonehark
