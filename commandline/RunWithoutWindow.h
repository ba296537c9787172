#pragma once

#include <QStringList>

#include <optional>

namespace tonehark {

// Runs what needs no window, without a QApplication or a display (a
// QCoreApplication only), and returns its exit status; returns nothing when
// the window is to start. A usage error is reported on standard error in
// one line and ends with status 2.
std::optional<int> RunWithoutWindow(int& argc, char** argv);

// Once QApplication has taken the options that are its own on this
// platform: reports what is left over that the window does not take (an
// X11 option on another platform, say), and returns status 2 for it.
std::optional<int> CheckWindowArguments(const QStringList& arguments);

}  // namespace tonehark
