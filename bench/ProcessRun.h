#pragma once

// A program run as a user runs it, held to one core, with what it cost: wall
// and CPU time (user and system, the whole process) and its peak resident
// memory.

#include <string>
#include <vector>

namespace tonehark::bench {

struct ProcessRun {
    bool exited = false;  // it ended by itself
    int status = -1;      // its exit status, when it did
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    std::string out;
};

// Runs `args` (the program first) on the core this thread runs on, or on any
// core with `anyCore`, and collects its standard output.
ProcessRun RunProcess(const std::vector<std::string>& args, bool anyCore = false);

}  // namespace tonehark::bench
