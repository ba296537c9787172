#include "tests/decode/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tonehark::testing {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
};

void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramInput& input)
{
    ProgramRun run;

    // Everything the child needs is built before fork.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& gone : input.unset) {
            drop = drop || gone == name;
        }
        for (const std::string& added : input.env) {
            drop = drop || added.substr(0, added.find('=')) == name;
        }
        if (!drop) {
            envp.push_back(entry);
        }
    }
    envp.insert(envp.end(), input.env.begin(), input.env.end());
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);

    Pipe in;
    Pipe out;
    Pipe err;
    int terminal = -1;  // our side of the pseudo terminal
    int terminalChild = -1;
    if (input.errOnTerminal) {
        if (openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0) {
            run.err = std::string("openpty: ") + std::strerror(errno);
            return run;
        }
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        fcntl(terminalChild, F_SETFD, FD_CLOEXEC);
    }

    int outFile = -1;
    if (!input.outPath.empty()) {
        outFile = open(input.outPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (outFile < 0) {
            run.err = input.outPath + ": " + std::strerror(errno);
            return run;
        }
    }

    const pid_t pid = fork();
    if (pid == 0) {
        if (input.inputClosed) {
            close(STDIN_FILENO);
        } else {
            dup2(in.read, STDIN_FILENO);
        }
        dup2(outFile >= 0 ? outFile : out.write, STDOUT_FILENO);
        dup2(input.errOnTerminal ? terminalChild : err.write, STDERR_FILENO);
        execve(argv[0].c_str(), argvPointers.data(), envPointers.data());
        _exit(127);
    }
    CloseFd(in.read);
    CloseFd(out.write);
    CloseFd(outFile);
    CloseFd(err.write);
    CloseFd(terminalChild);
    if (input.errOnTerminal) {
        CloseFd(err.read);
        err.read = terminal;
    }

    // Standard input is written from a thread of its own, so that a program
    // that writes a lot before reading everything cannot block us.
    signal(SIGPIPE, SIG_IGN);
    std::thread feeder([&, fd = in.write] {
        if (input.feed) {
            input.feed(fd);
        } else {
            std::size_t at = 0;
            while (at < input.bytes.size()) {
                const ssize_t n = write(fd, input.bytes.data() + at, input.bytes.size() - at);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(n);
            }
        }
        close(fd);
    });

    const auto deadline = std::chrono::steady_clock::now() + input.timeout;
    int fds[2] = {out.read, err.read};
    std::string* into[2] = {&run.out, &run.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd polls[2];
        for (int i = 0; i < 2; ++i) {
            polls[i] = {fds[i], POLLIN, 0};
        }
        if (poll(polls, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                const ssize_t n = read(fds[i], buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // A pseudo terminal reports EIO once its other side is closed.
                    CloseFd(fds[i]);
                }
            }
        }
    }
    CloseFd(fds[0]);
    CloseFd(fds[1]);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    feeder.join();
    if (WIFEXITED(status) && !run.timedOut) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace tonehark::testing
