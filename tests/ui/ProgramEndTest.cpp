// The program in a process of its own, on a private sound server, as the
// user sees it: Close ends it at once, whatever the server went through
// before, and Starts against a server that does not answer pile nothing up.

#include "tests/support/VirtualInput.h"
#include "tests/ui/WindowProcess.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How soon after Close the program must be gone. A sanitizer build runs the
// same code two to three times slower and gets twice the time.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto CloseDeadline = 400ms;
#else
constexpr auto CloseDeadline = 200ms;
#endif

// The program with the virtual input picked in its device list.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(input.ok()) << input.error();
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitFor("shown", 20s));
        program.send("select " + input.deviceName());
    }

    // Starts capture and waits until a key played into the input is decoded.
    void decodeAKey()
    {
        program.send("start");
        ASSERT_TRUE(program.waitFor("capturing 1", 10s));
        input.play(GenerateDtmf("5555555555", DtmfOptions{}));
        ASSERT_TRUE(program.waitFor("text  5", 10s)) << "no key decoded";
    }

    // Presses Close; how long until the process was gone.
    std::chrono::milliseconds close()
    {
        const auto pressed = Clock::now();
        program.send("close");
        int status = 0;
        const auto gone = program.waitEnd(5s, status);
        input.resumeServer();
        if (!gone) {
            ADD_FAILURE() << "the program did not end";
            return 5s;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*gone - pressed);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const std::string& line : program.told())
                std::printf("told: %s\n", line.c_str());
        }
    }

    VirtualInput input;  // first: the program inherits its environment
    WindowProcess program{TONEHARK_WINDOW_CHILD};
};

struct EndCase {
    const char* what;
    // What the server goes through once the window decodes.
    std::function<void(VirtualInput&, WindowProcess&)> before;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.what;
}

class ProgramEnds : public ProgramProcess, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, SoonAfterClose)
{
    ASSERT_NO_FATAL_FAILURE(decodeAKey());
    ASSERT_NO_FATAL_FAILURE(GetParam().before(input, program));
    EXPECT_LT(close(), CloseDeadline);
}

INSTANTIATE_TEST_SUITE_P(
    Server, ProgramEnds,
    ::testing::Values(
        // Close comes while the loop waits for a block that does not come.
        EndCase{"WhileTheServerIsStopped", [](VirtualInput& input, WindowProcess&) { input.pauseServer(); }},
        EndCase{"AfterTheServerStoppedAndResumed",
                [](VirtualInput& input, WindowProcess& program) {
                    input.pauseServer();
                    ASSERT_TRUE(program.waitFor("box Audio input stopped", 10s));
                    input.resumeServer();
                    program.send("start");
                    input.play(GenerateDtmf("5555555555", DtmfOptions{}));
                    ASSERT_TRUE(program.waitFor("text  55", 10s)) << "no key decoded after the server resumed";
                }},
        EndCase{"AfterTheServerWasKilled",
                [](VirtualInput& input, WindowProcess& program) {
                    input.killServer();
                    ASSERT_TRUE(program.waitFor("box Audio input stopped", 10s));
                }}),
    [](const auto& info) { return std::string(info.param.what); });

// Start while the server is stopped: the open waits for it, up to a second.
// Meanwhile the window answers at once, and Close ends the program at once,
// without the message that a failed open gives.
TEST_F(ProgramProcess, WhileTheDeviceOpensOnAStoppedServerAboutAnswersAndCloseEndsTheProgram)
{
    input.pauseServer();
    program.send("start");
    ASSERT_TRUE(program.waitFor("starting", 5s));
    const auto opening = Clock::now();

    std::this_thread::sleep_until(opening + 100ms);
    const auto pressed = Clock::now();
    program.send("about");
    const bool answered = program.waitFor("about shown", 150ms).has_value();
    const auto answer = Clock::now() - pressed;

    std::this_thread::sleep_until(opening + 250ms);
    ASSERT_LT(Clock::now() - opening, 700ms) << "the test came too late for the open's wait";
    const auto closing = close();
    EXPECT_TRUE(answered) << "About was not answered while the device opened";
    EXPECT_LT(answer, 100ms);
    EXPECT_LT(closing, CloseDeadline);
    for (const std::string& line : program.told())
        EXPECT_NE(line.rfind("box ", 0), 0u) << line;
}

// Threads and open descriptors of a process.
struct Held {
    int threads = 0;
    int files = 0;
    int inputThreads = 0;  // device threads of the input layer
};

Held HeldBy(pid_t pid)
{
    namespace fs = std::filesystem;
    Held held;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc / "task", error)) {
        ++held.threads;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        held.inputThreads += name == "tonehark-input" ? 1 : 0;
    }
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(proc / "fd", error)) {
        ++held.files;
    }
    return held;
}

TEST_F(ProgramProcess, StartsAgainstAStoppedServerLeaveOneOpenPendingAndCloseEndsItAtOnce)
{
    input.pauseServer();
    // The first open waits for the server until its bound.
    program.send("start");
    ASSERT_TRUE(program.waitFor("box Wave input device didn't open!!", 10s));
    const Held afterOne = HeldBy(program.pid());
    // Each further press fails at once and starts nothing.
    for (int press = 2; press <= 10; ++press) {
        const auto pressed = Clock::now();
        program.send("start");
        ASSERT_TRUE(program.waitFor("box Wave input device didn't open!!", 10s)) << "press " << press;
        EXPECT_LT(Clock::now() - pressed, 300ms) << "press " << press;
    }
    const Held afterTen = HeldBy(program.pid());
    EXPECT_EQ(afterOne.inputThreads, 1);
    EXPECT_EQ(afterTen.inputThreads, 1);
    EXPECT_EQ(afterTen.threads, afterOne.threads);
    EXPECT_EQ(afterTen.files, afterOne.files);

    // Once the server answers, the given-up open comes back and closes the
    // device, and Start works again.
    input.resumeServer();
    const auto deadline = Clock::now() + 5s;
    while (HeldBy(program.pid()).inputThreads > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(HeldBy(program.pid()).inputThreads, 0) << "the given-up open did not come back";
    ASSERT_NO_FATAL_FAILURE(decodeAKey());
    EXPECT_LT(close(), CloseDeadline);
}

}  // namespace
}  // namespace tonehark::testing
