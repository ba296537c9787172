/*
 * Tests RunChild, which runs a program from an argument vector with a time limit and a cap on
 * output bytes, and the Escaped helper used in its messages. Each test reads the returned
 * ChildRun: out and err hold the two output streams, status holds the exit code, and error holds a
 * message only when the run itself failed. A run that is killed leaves status at -1, and its error
 * begins with the escaped program name.
 */
#include "tones/ChildProcess.h"

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessTest, CollectsOutputErrorAndExitStatus)
{
    // A nonzero exit such as 3 is reported through status alone and leaves error empty; the two
    // streams are kept apart.
    const ChildRun run = RunChild({"sh", "-c", "printf 'out put'; printf oops >&2; exit 3"}, 10s, 1024);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, "out put");
    EXPECT_EQ(run.err, "oops");
    EXPECT_EQ(run.status, 3);
}

TEST(ChildProcessTest, PassesArgumentsAsTheyAreWithoutAShell)
{
    // No shell stands between the arguments and printf, so $HOME, * and "; exit 1" arrive as they
    // are; printf reuses "%s|" for each argument, which gives the expected string.
    const ChildRun run = RunChild({"printf", "%s|", "a b", "$HOME", "*", "; exit 1"}, 10s, 1024);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, "a b|$HOME|*|; exit 1|");
    EXPECT_EQ(run.status, 0);
}

TEST(ChildProcessTest, StandardInputIsEmpty)
{
    // wc counts zero bytes, so the child finds end of input at once.
    const ChildRun run = RunChild({"wc", "-c"}, 10s, 1024);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, "0\n");
}

TEST(ChildProcessTest, KillsAChildThatDoesNotEndInTime)
{
    // The message names the program and the limit in milliseconds; status -1 marks a killed child.
    const ChildRun run = RunChild({"sleep", "30"}, 200ms, 1024);
    EXPECT_EQ(run.error, "sleep: no end after 200 ms");
    EXPECT_EQ(run.status, -1);
}

TEST(ChildProcessTest, KillsAChildThatWritesTooMuch)
{
    // yes never ends by itself, so the byte cap has to stop it well before the 10 s limit.
    const ChildRun run = RunChild({"yes"}, 10s, 100000);
    EXPECT_EQ(run.error, "yes: wrote more than 100000 bytes");
    EXPECT_EQ(run.status, -1);
}

TEST(ChildProcessTest, SaysWhyAMissingProgramCannotStart)
{
    // The trailing newline in the name appears as backslash-n in the message, before the system's
    // reason text.
    const ChildRun run = RunChild({"tonehark-no-such-program\n"}, 10s, 1024);
    EXPECT_EQ(run.error, "tonehark-no-such-program\\n: cannot start: No such file or directory");
}

TEST(ChildProcessTest, EscapesOutsideText)
{
    // Each pair is an input and its escaped form: newline and tab become \n and \t, a backslash is
    // doubled, and other control bytes, NUL and every byte from 0x80 up become \x with two
    // lowercase hex digits.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 1-2", "plain text 1-2"},
        {"two\nlines\tand tab", "two\\nlines\\tand tab"},
        {"back\\slash", "back\\\\slash"},
        {"bell\a, nul" + std::string(1, '\0'), "bell\\x07, nul\\x00"},
        {"\xc3\xa9t\xc3\xa9", "\\xc3\\xa9t\\xc3\\xa9"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(Escaped(text), escaped);
    }
}

}  // namespace
}  // namespace tonehark::testing
