#pragma once

#include <string>

namespace tonehark {

// Whether the window's toolkit would find a display for the platform that
// the command line's -platform (`platformOption`, empty when not given) or
// the environment's QT_QPA_PLATFORM names: X11 needs DISPLAY (or -display),
// the default platform DISPLAY or WAYLAND_DISPLAY; the toolkit's other
// platforms (offscreen, wayland named outright, ...) are left to it.
bool DisplayFound(const std::string& platformOption, bool displayOption);

// Becomes the window program, with the same arguments and environment, and
// returns only when it cannot: then with status 2, after one line on
// standard error saying why (no display, or the window program missing).
int StartWindow(char* argv[]);

}  // namespace tonehark
