#include "analysis/SpectrumBars.h"

#include <cmath>
#include <cstdlib>

namespace tonehark {

namespace {

// One half of a bar: the bin rounded to an integer, divided by the scale
// (truncating), square-rooted.
double HalfBar(float bin, std::int32_t BarScale)
{
    const std::int32_t q = RoundToInt32(bin) / BarScale;
    return std::sqrt(static_cast<double>(std::abs(q)));
}

}  // namespace

void DrawBars(const Spectrum& OutData, std::int32_t BaseLine, std::int32_t BarScale,
              DrawingSurface& Display)
{
    Display.clear();
    for (std::int32_t BarIndex = 1; BarIndex <= 255; ++BarIndex) {
        Display.moveTo(static_cast<float>(BarIndex), static_cast<float>(BaseLine));
        const double a = HalfBar(OutData[2 * BarIndex], BarScale);
        const double b = HalfBar(OutData[2 * BarIndex + 1], BarScale);
        Display.lineTo(static_cast<float>(BarIndex), static_cast<float>(BaseLine - (a + b)));
    }
}

}  // namespace tonehark
