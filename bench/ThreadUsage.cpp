/*
 * Reads each thread's processor time and voluntary context switches from /proc, keyed by thread
 * id, and turns two such snapshots into per-name CPU percentages and wake-up rates. Unreadable
 * files give zero counts or an empty name, so a thread that ends during a snapshot still gets an
 * entry.
 */
#include "bench/ThreadUsage.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace tonehark::bench {

namespace {

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Time on the processor in nanoseconds, the first figure of schedstat.
double CpuSeconds(const std::string& task)
{
    std::istringstream figures(FirstLine(task + "/schedstat"));
    double nanoseconds = 0;
    figures >> nanoseconds;
    return nanoseconds * 1e-9;
}

long VoluntarySwitches(const std::string& task)
{
    std::ifstream in(task + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);) {
        // A prefix test; std::stol skips the whitespace after the colon.
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

}  // namespace

ThreadSnapshot TakeThreadSnapshot(int pid)
{
    ThreadSnapshot snapshot;
    const int process = pid != 0 ? pid : getpid();
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    // closedir runs on every return once the directory has opened.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(tasks.c_str()), closedir);
    if (!dir) {
        return snapshot;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string id = entry->d_name;
        // Skips "." and "..".
        if (id.empty() || id[0] == '.') {
            continue;
        }
        const std::string task = tasks + "/" + id;
        const int tid = std::stoi(id);
        // The main thread carries the program's name; call it what it is.
        const std::string name = tid == process ? std::string("main") : FirstLine(task + "/comm");
        snapshot[tid] = {name, CpuSeconds(task), VoluntarySwitches(task)};
    }
    return snapshot;
}

std::map<std::string, ThreadUsage> UsageBetween(const ThreadSnapshot& before, const ThreadSnapshot& after,
                                                double seconds)
{
    std::map<std::string, ThreadUsage> usage;
    for (const auto& [id, now] : after) {
        const auto then = before.find(id);
        const ThreadCounts start = then == before.end() ? ThreadCounts{} : then->second;
        ThreadUsage& named = usage[now.name];
        // For example, 0.25 s more CPU over 5 s is 5 percent of one core; threads sharing a name
        // add up, and threads gone by the second snapshot are left out.
        named.cpuPercent += 100.0 * (now.cpuSeconds - start.cpuSeconds) / seconds;
        named.wakeupsPerSecond += static_cast<double>(now.wakeups - start.wakeups) / seconds;
    }
    return usage;
}

}  // namespace tonehark::bench
