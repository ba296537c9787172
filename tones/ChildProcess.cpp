/*
 * Runs a program to its end with posix_spawnp, with standard output and standard error on two
 * pipes and standard input on /dev/null. One poll loop then watches both pipes and a process
 * descriptor until the process has ended and both pipes have reached end of file. A deadline, too
 * much standard output, or a failure to poll or watch ends the loop early and has the child
 * killed. A final waitpid reaps the child, and the status is set only for a normal exit with no
 * error.
 */
#include "tones/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This version of the C library declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Handed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace tonehark {

namespace {

// Standard error beyond this is still read but then cut off, so the pipe keeps draining.
constexpr std::size_t MaxErr = 64 * 1024;

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : Value(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return Value; }
    void reset()
    {
        if (Value >= 0) {
            close(Value);
            Value = -1;
        }
    }
    // A descriptor stored through this pointer is then closed by reset or the destructor.
    int* out() { return &Value; }

private:
    int Value;
};

struct Pipe {
    Fd read;
    Fd write;
    bool open()
    {
        int fds[2];
        // Both ends are close-on-exec so the child keeps none of the parent's copies; the dup2
        // actions give it its own standard output and error.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        *read.out() = fds[0];
        *write.out() = fds[1];
        return true;
    }
};

// `code` is an errno value or the number posix_spawnp returns.
std::string Failure(const std::string& what, int code)
{
    return what + ": " + std::strerror(code);
}

}  // namespace

std::string Escaped(const std::string& text)
{
    std::string result;
    // Taken as unsigned so bytes from 0x80 print as two hex digits; byte 0xC3, for example,
    // becomes \xc3.
    for (unsigned char c : text) {
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (c == '\\') {
            result += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            result += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            result += hex;
        }
    }
    return result;
}

ChildRun RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, std::size_t maxOut)
{
    ChildRun run;
    if (argv.empty()) {
        run.error = "no program to run";
        return run;
    }
    const std::string name = Escaped(argv[0]);
    Pipe out;
    Pipe err;
    // If only the second pipe fails, the first one's ends close as `out` goes out of scope.
    if (!out.open() || !err.open()) {
        run.error = Failure(name + ": cannot make a pipe", errno);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns its error number instead of setting errno, so
    // `spawned` goes to Failure.
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = Failure(name + ": cannot start", spawned);
        return run;
    }
    // Without closing the parent's write ends, read would never return 0 and the loop would run to
    // the deadline.
    out.write.reset();
    err.write.reset();

    // Becomes readable once the process has ended; a failure to open it is caught at the top of
    // the loop.
    Fd exited(pidfd_open(pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<Fd*, 2> streams{&out.read, &err.read};
    std::array<std::string*, 2> into{&run.out, &run.err};
    bool ended = false;
    // Ends on an error, or once the process has ended and both pipes are closed; a pipe still held
    // open by another process keeps the loop going until the deadline.
    while (run.error.empty() && (!ended || streams[0]->get() >= 0 || streams[1]->get() >= 0)) {
        if (exited.get() < 0) {
            run.error = Failure(name + ": cannot watch the process", errno);
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.error = name + ": no end after " + std::to_string(timeout.count()) + " ms";
            break;
        }
        // poll skips negative descriptors, so closed pipes and an already seen end are left out.
        std::array<pollfd, 3> polls{{{streams[0]->get(), POLLIN, 0},
                                     {streams[1]->get(), POLLIN, 0},
                                     {ended ? -1 : exited.get(), POLLIN, 0}}};
        // The timeout is what remains of the deadline; after EINTR, the loop checks the deadline
        // again.
        if (poll(polls.data(), polls.size(), static_cast<int>(left.count())) < 0) {
            if (errno != EINTR) {
                run.error = Failure(name + ": poll", errno);
            }
            continue;
        }
        ended = ended || (polls[2].revents & POLLIN) != 0;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // A hangup without data is still read, so that read returns 0 and the pipe is closed.
            if (streams[i]->get() < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(streams[i]->get(), buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                streams[i]->reset();
            }
        }
        // Checked once a round, so `out` can pass maxOut by up to one buffer before the child is
        // killed.
        if (run.out.size() > maxOut) {
            run.error = name + ": wrote more than " + std::to_string(maxOut) + " bytes";
        }
        if (run.err.size() > MaxErr) {
            run.err.resize(MaxErr);
        }
    }
    if (!run.error.empty()) {
        // Any error, including a failure to watch or poll, ends the child.
        kill(pid, SIGKILL);
    }
    // The child has ended or has just been killed, so this wait is short.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal, or any error, leaves status at -1.
    if (run.error.empty() && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace tonehark
