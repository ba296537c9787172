#pragma once

// Runs a program to its end with the given arguments, feeds it standard
// input, and collects its standard output, standard error and exit status.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tonehark::testing {

struct ProgramRun {
    int status = -1;         // the exit status; -1 if it did not exit normally
    bool timedOut = false;   // it was killed for running too long
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the program's largest resident size (getrusage's ru_maxrss)
};

struct ProgramInput {
    // Written to the program's standard input, which is a pipe; it is closed
    // after the last byte. Unless `feed` is set, then that writes instead.
    std::string bytes;
    // Writes standard input itself (to the given descriptor, which it must
    // not close), for instance slowly.
    std::function<void(int fd)> feed;
    // Standard error goes to a pseudo terminal rather than a pipe.
    bool errOnTerminal = false;
    // The program starts with standard input closed, as after `<&-`.
    bool inputClosed = false;
    // Standard output goes to this file (such as /dev/full) rather than a pipe.
    std::string outPath;
    // Added to the environment (NAME=value); names listed in `unset` are removed.
    std::vector<std::string> env;
    std::vector<std::string> unset;
    std::chrono::seconds timeout{60};
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramInput& input = {});

}  // namespace tonehark::testing
