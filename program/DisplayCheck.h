#pragma once

#include <chrono>
#include <string>

namespace tonehark {

// Whether the display that the window's toolkit is to open answers, looked
// at before the toolkit starts: the toolkit aborts with a core dump when it
// cannot open one, and waits without a bound for an X server that takes the
// connection but never answers.

// Whether the X server of `display` (as DISPLAY names it, ":0" or
// "host:10.0") accepts a connection, its set-up answered within `bound`;
// why not in `cause` ("it did not answer within 5 seconds", or empty when it
// refused).
bool X11DisplayAnswers(const std::string& display, std::chrono::milliseconds bound, std::string& cause);

// Whether a Wayland compositor listens on the socket that `display` names
// (as WAYLAND_DISPLAY does: a name in `runtimeDir`, or a path).
bool WaylandDisplayAnswers(const std::string& display, const std::string& runtimeDir);

// The display that the toolkit would open on the platform of `platform`
// (the -platform option or QT_QPA_PLATFORM, as "xcb", "wayland;xcb" or
// empty for the toolkit's choice), when none of those it would try answers:
// its name as the user gave it (-display's `x11Display`, DISPLAY or
// WAYLAND_DISPLAY), and why in `cause` when there is more to say. Empty when
// one answers, and for the platforms without such a display (offscreen,
// vnc, eglfs ...), which the toolkit judges itself.
std::string UnansweringDisplay(const std::string& platform, const std::string& x11Display,
                               std::chrono::milliseconds bound, std::string& cause);

// How long an X server may take to answer a connection before the window
// gives up: a remote display over a slow link answers well within it.
inline constexpr std::chrono::milliseconds DisplayAnswerBound{5000};

}  // namespace tonehark
