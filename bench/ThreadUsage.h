#pragma once

// What each thread of this process costs over an interval: processor time and
// wake-ups (voluntary context switches: each is a sleep that some event ended),
// read from /proc/PID/task. Threads of the same name are counted together;
// the main thread is called "main".

#include <map>
#include <string>

namespace tonehark::bench {

struct ThreadCounts {
    std::string name;
    double cpuSeconds = 0;
    long wakeups = 0;
};

// The counts of every thread alive now, by thread id, of this process or
// of the process `pid`.
using ThreadSnapshot = std::map<int, ThreadCounts>;
ThreadSnapshot TakeThreadSnapshot(int pid = 0);

struct ThreadUsage {
    double cpuPercent = 0;  // of one core
    double wakeupsPerSecond = 0;
};

// The usage between two snapshots `seconds` apart, by thread name; a thread
// that started in between counts from zero.
std::map<std::string, ThreadUsage> UsageBetween(const ThreadSnapshot& before, const ThreadSnapshot& after,
                                                double seconds);

}  // namespace tonehark::bench
