#pragma once

#include <QRgb>

namespace tonehark::testing {

// The colours that the window tests paint with and look for.
inline constexpr QRgb PaleYellow = qRgb(255, 255, 192);
inline constexpr QRgb Orange = qRgb(255, 128, 0);

}  // namespace tonehark::testing
