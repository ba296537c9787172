#pragma once

// The program's window half in a process of its own (tonehark_window_child),
// driven through its standard input and read from its standard output, so
// that a test sees when the process is really gone. The child inherits this
// process's environment (a private sound server's, for instance).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tonehark::testing {

class WindowProcess {
public:
    using Clock = std::chrono::steady_clock;

    explicit WindowProcess(const std::string& program);
    ~WindowProcess();  // kills the child if it still runs
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    bool started() const { return Pid > 0; }
    pid_t pid() const { return Pid; }
    void send(const std::string& line);
    // Reads what the child tells until a line starting with `prefix` comes;
    // that line, or nothing after `timeout` or once the child has ended.
    std::optional<std::string> waitFor(const std::string& prefix, std::chrono::milliseconds timeout);
    // Waits up to `timeout` for the child to end; when it ended, the moment
    // it was seen gone (within a millisecond or so) and its wait status.
    std::optional<Clock::time_point> waitEnd(std::chrono::milliseconds timeout, int& status);
    // Everything the child told so far, one line each.
    const std::vector<std::string>& told() const { return Told; }

private:
    pid_t Pid = -1;
    int PidFd = -1;
    int In = -1;
    int Out = -1;
    std::string Pending;
    std::vector<std::string> Told;
    std::size_t Seen = 0;
};

}  // namespace tonehark::testing
