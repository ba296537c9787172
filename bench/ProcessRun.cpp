/*
 * Forks, points the child's standard output at a pipe and execs the program, pinned to the
 * caller's current core unless anyCore. The parent drains the pipe to end of file before wait4, so
 * a child with much output never blocks on a full pipe, then takes time and memory from the
 * child's rusage.
 */
#include "bench/ProcessRun.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace tonehark::bench {

ProcessRun RunProcess(const std::vector<std::string>& args, bool anyCore)
{
    ProcessRun run;
    int fds[2];
    // A failed pipe returns the defaults: exited false, status -1.
    if (pipe(fds) != 0) {
        return run;
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!anyCore) {
            sched_setaffinity(0, sizeof one, &one);
        }
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        // Reached only when execv fails, which the parent then sees as a normal exit with status
        // 127.
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Linux gives ru_maxrss in kilobytes, so 204,800 becomes 200 MB.
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tonehark::bench
