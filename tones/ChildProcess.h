#pragma once

// Runs a helper program (found on PATH, started with an argument vector, no
// shell) to its end and collects what it writes, within a time limit.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tonehark {

struct ChildRun {
    std::string out;      // its standard output, up to the limit asked for
    std::string err;      // its standard error, up to 64 KiB
    int status = -1;      // its exit status; -1 if it did not exit normally
    std::string error;    // why it could not be run to its end; empty if it was
};

// Starts argv[0] with standard input on /dev/null and waits for it to end.
// A child that is still running after `timeout`, or that writes more than
// `maxOut` bytes to standard output, is killed, and `error` says which.
ChildRun RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, std::size_t maxOut);

// Outside text made safe to print on one line: printable ASCII stays,
// everything else becomes \n, \t or \xNN.
std::string Escaped(const std::string& text);

}  // namespace tonehark
