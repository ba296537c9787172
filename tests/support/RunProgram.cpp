#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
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

std::vector<std::string> Environment(const ProgramInput& input)
{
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
    return envp;
}

// Writes all of `bytes` to `fd`; false when that failed.
bool WriteFully(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& args,
                               const ProgramInput& input)
{
    // Everything the child needs is built before fork.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = Environment(input);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);

    Pipe in;
    Pipe out;
    Pipe err;
    int terminal = -1;  // our side of the pseudo terminal
    int terminalChild = -1;
    if (input.errOnTerminal) {
        if (openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0) {
            Error = std::string("openpty: ") + std::strerror(errno);
            return;
        }
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        fcntl(terminalChild, F_SETFD, FD_CLOEXEC);
    }

    int inFile = -1;
    if (!input.inPath.empty()) {
        inFile = open(input.inPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (inFile < 0) {
            Error = input.inPath + ": " + std::strerror(errno);
            return;
        }
    }
    int outFile = -1;
    if (!input.outPath.empty()) {
        outFile = open(input.outPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (outFile < 0) {
            Error = input.outPath + ": " + std::strerror(errno);
            CloseFd(inFile);
            return;
        }
    }
    if (input.outOnTerminal) {
        outFile = terminalChild;
    }

    Pid = fork();
    if (Pid == 0) {
        if (input.inputClosed) {
            close(STDIN_FILENO);
        } else {
            dup2(inFile >= 0 ? inFile : in.read, STDIN_FILENO);
        }
        dup2(outFile >= 0 ? outFile : out.write, STDOUT_FILENO);
        dup2(input.errOnTerminal ? terminalChild : err.write, STDERR_FILENO);
        execve(argv[0].c_str(), argvPointers.data(), envPointers.data());
        _exit(127);
    }
    CloseFd(in.read);
    CloseFd(inFile);
    CloseFd(out.write);
    if (outFile != terminalChild) {
        CloseFd(outFile);
    }
    CloseFd(err.write);
    CloseFd(terminalChild);
    if (input.errOnTerminal) {
        CloseFd(err.read);
        err.read = terminal;
    }
    In = in.write;
    Out = out.read;
    Err = err.read;
    if (Pid < 0) {
        Error = std::string("fork: ") + std::strerror(errno);
    }
    // A program that ends before it read all its input must not end us.
    ::signal(SIGPIPE, SIG_IGN);
}

ProgramProcess::~ProgramProcess()
{
    if (Pid > 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
    }
    CloseFd(In);
    CloseFd(Out);
    CloseFd(Err);
}

bool ProgramProcess::write(const std::string& bytes)
{
    return WriteFully(In, bytes);
}

void ProgramProcess::closeInput()
{
    CloseFd(In);
}

int ProgramProcess::takeInput()
{
    const int fd = In;
    In = -1;
    return fd;
}

void ProgramProcess::signal(int number)
{
    if (Pid > 0) {
        kill(Pid, number);
    }
}

bool ProgramProcess::readUntil(const std::function<bool(const ProgramRun&)>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int* fds[2] = {&Out, &Err};
    std::string* into[2] = {&Run.out, &Run.err};
    while (!(done && done(Run)) && (Out >= 0 || Err >= 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polls[2];
        for (int i = 0; i < 2; ++i) {
            polls[i] = {*fds[i], POLLIN, 0};
        }
        if (poll(polls, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] >= 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                const ssize_t n = read(*fds[i], buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // A pseudo terminal reports EIO once its other side is closed.
                    CloseFd(*fds[i]);
                }
            }
        }
    }
    return done && done(Run);
}

ProgramRun ProgramProcess::finish(std::chrono::milliseconds timeout)
{
    if (Pid <= 0) {
        Run.err += Error;
        return Run;
    }
    readUntil({}, timeout);
    if (Out >= 0 || Err >= 0) {
        Run.timedOut = true;
        kill(Pid, SIGKILL);
    }
    CloseFd(Out);
    CloseFd(Err);
    int status = 0;
    rusage usage{};
    wait4(Pid, &status, 0, &usage);
    Pid = -1;
    Run.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status) && !Run.timedOut) {
        Run.status = WEXITSTATUS(status);
    }
    return Run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramInput& input)
{
    ProgramProcess process(program, args, input);
    if (!process.error().empty()) {
        ProgramRun failed;
        failed.err = process.error();
        return failed;
    }
    // Standard input is written from a thread of its own, so that a program
    // that writes a lot before reading everything cannot block us.
    std::thread feeder([&, fd = process.takeInput()] {
        if (input.feed) {
            input.feed(fd);
        } else {
            WriteFully(fd, input.bytes);
        }
        close(fd);
    });
    ProgramRun run = process.finish(input.timeout);
    feeder.join();
    return run;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tonehark::testing
