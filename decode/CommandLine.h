#pragma once

#include <QStringList>

#include <optional>

namespace tonehark {

// The program's command line, read with Qt's parser:
//   tonehark                       the window
//   tonehark -d|--decode [--times] FILE...   decodes recordings, no window
//   tonehark -h|--help, -v|--version
// Runs what needs no window, without a QApplication or a display (a
// QCoreApplication only), and returns its exit status; returns nothing when
// the window is to start. A usage error is reported on standard error and
// ends with status 2.
std::optional<int> RunWithoutWindow(int& argc, char** argv);

// Once QApplication has taken the options that are its own: reports what is
// left over that the window does not take, and returns status 2 for it.
std::optional<int> CheckWindowArguments(const QStringList& arguments);

}  // namespace tonehark
