#pragma once

#include <functional>

namespace tonehark {

class Form1;

// The window half of the program, once the application object is made: the
// main window on the ALSA input layer, loaded, shown and served until the
// program ends; returns the exit status. `whenShown` runs once the window is
// shown, before its events are served (a test drives the window from there).
// The window and the input layer are gone when it returns.
int RunWindowProgram(const std::function<void(Form1&)>& whenShown = {});

}  // namespace tonehark
