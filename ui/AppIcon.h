#pragma once

#include <QIcon>
#include <QImage>

#include <array>

namespace tonehark {

// The program's icon, a generic application window: a title bar with its
// three boxes over a pale client area that holds a few bars.
QImage MakeAppIcon(int size);

// The sizes the icon is drawn at, for the window and for installing (the
// build's list of installed icon files in ui/CMakeLists.txt names them too).
inline constexpr std::array<int, 7> AppIconSizes{16, 24, 32, 48, 64, 128, 256};

// The icon at each of AppIconSizes.
QIcon AppIcon();

}  // namespace tonehark
