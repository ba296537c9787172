/*
 * Runs a program in a child process with pipes on its standard input and output, so a test can
 * send it command lines and wait for the lines it prints. The constructor forks and execs with the
 * current environment plus leak detection off, and opens a pidfd so `waitEnd` can poll for the
 * exit. `Pid` is -1 when any step fails. `waitFor` splits output into lines in `Told` and scans
 * from `Seen`, so each line is examined once and returned at most once. The destructor kills and
 * reaps a child still running.
 */
#include "tests/ui/WindowProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace tonehark::testing {

namespace {

using Clock = WindowProcess::Clock;

// Waits for `fd` to become readable (or to end); its revents, 0 when the
// deadline passed, -1 when interrupted.
int PollFor(int fd, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd wanted{fd, POLLIN, 0};
    // A deadline already passed gives 0, so poll returns at once instead of taking a negative
    // timeout as "wait forever".
    const int ready = poll(&wanted, 1, static_cast<int>(std::max<long long>(left, 0)));
    return ready > 0 ? wanted.revents : (ready < 0 && errno == EINTR ? -1 : 0);
}
}  // namespace

WindowProcess::WindowProcess(const std::string& program)
{
    int toChild[2];
    int fromChild[2];
    // The pipe ends are close-on-exec, so only the two `dup2` copies reach the executed program.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    // The leak check that a sanitizer build makes as a process ends scans
    // the whole heap and takes longer than the deadlines these tests hold the
    // program to; the tests that run the window in their own process check
    // for leaks. Elsewhere the setting means nothing.
    std::vector<std::string> env;
    std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            // An existing `ASAN_OPTIONS` keeps its settings with `detect_leaks=0` appended, and it
            // is passed on only once.
            sanitizer = entry + ":detect_leaks=0";
        } else {
            env.push_back(entry);
        }
    }
    env.push_back(sanitizer);
    // `envp` points into the strings of `env`, which must stay alive and unchanged until `execve`.
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    Pid = fork();
    if (Pid == 0) {
        // The child is killed if the test process dies; the `getppid` check covers a parent that
        // died before this took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        // `execve` returns only on failure, and the child then exits with 127.
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    // The parent closes the child's ends, so reading `Out` sees end of file once the child has
    // exited.
    close(toChild[0]);
    close(fromChild[1]);
    In = toChild[1];
    Out = fromChild[0];
    if (Pid > 0) {
        // A pidfd becomes readable when the process ends, which lets `waitEnd` use poll with a
        // deadline.
        PidFd = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
    }
    if (Pid < 0 || PidFd < 0) {
        Pid = -1;
    }
}

WindowProcess::~WindowProcess()
{
    if (Pid > 0) {
        kill(Pid, SIGKILL);
        int status = 0;
        waitpid(Pid, &status, 0);
    }
    for (int fd : {PidFd, In, Out}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void WindowProcess::send(const std::string& line)
{
    const std::string bytes = line + "\n";
    // After a failed write, `In` is closed and every later line is dropped.
    if (In >= 0 && write(In, bytes.data(), bytes.size()) < 0) {
        close(In);
        In = -1;
    }
}

std::optional<std::string> WindowProcess::waitFor(const std::string& prefix, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (; Seen < Told.size(); ++Seen) {
            if (Told[Seen].rfind(prefix, 0) == 0) {
                // `Seen` moves past the returned line, so the next call starts after it; lines
                // skipped for a different prefix are not looked at again.
                return Told[Seen++];
            }
        }
        if (Out < 0 || Clock::now() >= deadline) {
            return std::nullopt;
        }
        // A timeout or an interrupted poll goes back to the loop's top, which checks the deadline
        // again.
        if (PollFor(Out, deadline) <= 0) {
            continue;
        }
        char bytes[512];
        const ssize_t got = read(Out, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // At end of file or on a read error, `Out` is closed; lines already read can still match,
        // and after that the result is nullopt.
        if (got <= 0) {
            close(Out);
            Out = -1;
            continue;
        }
        Pending.append(bytes, static_cast<std::size_t>(got));
        // Any partial line stays in `Pending` until its newline arrives.
        for (std::size_t end = Pending.find('\n'); end != std::string::npos; end = Pending.find('\n')) {
            Told.push_back(Pending.substr(0, end));
            Pending.erase(0, end + 1);
        }
    }
}

std::optional<Clock::time_point> WindowProcess::waitEnd(std::chrono::milliseconds timeout, int& status)
{
    if (Pid <= 0) {
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (PollFor(PidFd, deadline) > 0) {
            // The time is taken before `waitpid` reaps the child; setting `Pid` to -1 keeps the
            // destructor from killing it.
            const auto gone = Clock::now();
            waitpid(Pid, &status, 0);
            Pid = -1;
            return gone;
        }
    }
    return std::nullopt;
}

}  // namespace tonehark::testing
