#pragma once

// Runs a program with the given arguments, feeds it standard input, and
// collects its standard output, standard error and exit status: to its end
// at once (RunProgram), or step by step while the test watches what it
// writes and sends it signals (ProgramProcess).

#include <sys/types.h>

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
    // Standard output goes to that same pseudo terminal too; all the
    // program writes is then in ProgramRun::err, as a terminal shows it.
    bool outOnTerminal = false;
    // The program starts with standard input closed, as after `<&-`.
    bool inputClosed = false;
    // Standard input is this file (such as /dev/zero) rather than a pipe;
    // `bytes` and `feed` are then not used.
    std::string inPath;
    // Standard output goes to this file (such as /dev/full) rather than a pipe.
    std::string outPath;
    // Added to the environment (NAME=value); names listed in `unset` are removed.
    std::vector<std::string> env;
    std::vector<std::string> unset;
    std::chrono::seconds timeout{60};
};

// The lines of a program's output, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramInput& input = {});

// A program started with the given arguments and set-up (ProgramInput, but
// for `bytes`, `feed` and `timeout`: the test writes standard input itself).
// Everything waits with a deadline; a program still running when the object
// goes is killed.
class ProgramProcess {
public:
    using Clock = std::chrono::steady_clock;

    ProgramProcess(const std::string& program, const std::vector<std::string>& args, const ProgramInput& input = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Why it could not be started; empty when it was.
    const std::string& error() const { return Error; }
    pid_t pid() const { return Pid; }

    // Writes all of `bytes` to standard input; false when that failed.
    bool write(const std::string& bytes);
    void closeInput();
    // Hands standard input's descriptor over (to be closed by the taker).
    int takeInput();
    void signal(int number);

    // Reads standard output and error until `done` holds for what has come
    // so far, both have ended, or `timeout` has passed; whether `done` holds.
    bool readUntil(const std::function<bool(const ProgramRun&)>& done, std::chrono::milliseconds timeout);
    // What has come so far.
    const ProgramRun& run() const { return Run; }
    // Reads standard output and error to their ends and waits for the
    // program to end; after `timeout` it is killed (timedOut).
    ProgramRun finish(std::chrono::milliseconds timeout);

private:
    std::string Error;
    pid_t Pid = -1;
    int In = -1;
    int Out = -1;
    int Err = -1;
    ProgramRun Run;
};

}  // namespace tonehark::testing
