#include "recordings/QuietStandardError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tonehark::testing {
namespace {

// Standard error of this test process caught in a pipe, and put back after.
class CaughtStandardError {
public:
    CaughtStandardError()
    {
        EXPECT_EQ(pipe2(Pipe, O_CLOEXEC | O_NONBLOCK), 0);
        Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        dup2(Pipe[1], STDERR_FILENO);
    }
    ~CaughtStandardError()
    {
        dup2(Saved, STDERR_FILENO);
        close(Saved);
        close(Pipe[0]);
        close(Pipe[1]);
    }
    std::string text() const
    {
        char buffer[256];
        const ssize_t n = read(Pipe[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int Pipe[2] = {-1, -1};
    int Saved = -1;
};

void Say(const char* text)
{
    EXPECT_EQ(write(STDERR_FILENO, text, 1), 1);
}

TEST(QuietStandardErrorTest, SilencesDescriptorTwoWhileItLivesAndNests)
{
    const CaughtStandardError caught;
    Say("a");
    {
        const QuietStandardError quiet;
        Say("b");
        {
            const QuietStandardError inner;
            Say("c");
        }
        Say("d");
        // Standard error is never closed on the way: it stays open under its number.
        EXPECT_GE(fcntl(STDERR_FILENO, F_GETFD), 0);
    }
    Say("e");
    EXPECT_EQ(caught.text(), "ae");
}

}  // namespace
}  // namespace tonehark::testing
