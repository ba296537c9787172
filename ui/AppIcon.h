#pragma once

#include <QIcon>
#include <QImage>

namespace tonehark {

// The program's icon, a generic application window: a title bar with its
// three boxes over a pale client area that holds a few bars.
QImage MakeAppIcon(int size);

// The icon at the usual sizes.
QIcon AppIcon();

}  // namespace tonehark
