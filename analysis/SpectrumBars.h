#pragma once

#include "analysis/Block.h"
#include "analysis/DrawingSurface.h"

#include <cstdint>

namespace tonehark {

// Clears Display and draws 255 vertical bars: bar i (at x = i) shows bins 2i
// and 2i + 1 on a square-root scale, rising from y = BaseLine.
void DrawBars(const Spectrum& OutData, std::int32_t BaseLine, std::int32_t BarScale,
              DrawingSurface& Display);

}  // namespace tonehark
