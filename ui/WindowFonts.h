#pragma once

#include <QFont>

namespace tonehark {

// The windows' texts are set in "MS Sans Serif", regular weight; where that
// face is missing, the system's plain sans-serif stands in at the same size.
QFont WindowFont(double pointSize);

}  // namespace tonehark
