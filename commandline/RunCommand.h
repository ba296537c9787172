#pragma once

#include "commandline/CommandLine.h"

#include <string>

namespace tonehark {

// Runs what the command line asks for but the window (--decode, --listen,
// --list-devices, --help, --version), with no window code and no display,
// and returns its exit status. `inputClosed`: standard input was closed when
// the program started.
int RunCommand(const CommandLine& command, bool inputClosed);

// Reports a mistake in the command line on standard error, in one line
// ("tonehark: PROBLEM (see tonehark --help)", escaped), and returns the exit
// status for it, 2.
int Usage(const std::string& problem);

// A standard stream that the caller closed (`<&-`) is held open on
// /dev/null, so that nothing opened later takes its number: a descriptor of
// the window's toolkit would be read as the recording on standard input, or
// a recording written to as standard error. Standard output and error are
// held open for reading only, so that writing to them still fails. Returns
// whether standard input was closed.
bool HoldClosedStandardStreams();

}  // namespace tonehark
