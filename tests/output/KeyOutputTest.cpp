// The keys as text, written as they come, and the progress line kept off
// their lines; the pairing of a key's start with its end.

#include "analysis/KeySpans.h"
#include "output/KeyOutput.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

// An output that records what it was given piece by piece: each flush is
// one piece, so what is written at once shows as such.
class Pieces : public std::stringbuf {
public:
    std::vector<std::string> pieces;

protected:
    int sync() override
    {
        if (!str().empty()) {
            pieces.push_back(str());
            str({});
        }
        return 0;
    }
};

class TextKeyOutputTest : public ::testing::Test {
protected:
    Pieces written;
    std::ostream out{&written};
    KeyStream stream{out};
};

TEST_F(TextKeyOutputTest, EachKeyIsWrittenAsItIsAppendedOnTheRecordingsLine)
{
    TextKeyOutput keys(stream, false, true);
    keys.begin("call.wav");
    keys.keyAppended('5', 1000);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"call.wav: 5"}));
    keys.keyReleased('5', 2000);
    keys.keyAppended('#', 3000);
    keys.end(4000);
    keys.begin("-");
    keys.end(100);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"call.wav: 5", "#", "\n", "(standard input): \n"}));
}

TEST_F(TextKeyOutputTest, WithTimesEachKeyIsALineOfItsOwnAtOnce)
{
    TextKeyOutput keys(stream, true, false);
    keys.begin("call.wav");
    keys.keyAppended('5', 11025 * 3 / 2);
    keys.keyAppended('*', 11025 * 100 + 55);
    keys.end(11025 * 200);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"1.50\t5\n", "100.00\t*\n"}));
}

// Names are escaped for the terminal, as on standard error.
TEST_F(TextKeyOutputTest, NamesAreShownEscaped)
{
    TextKeyOutput keys(stream, true, true);
    keys.begin("esc\x1b[2J\xff.wav");
    keys.keyAppended('1', 0);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"esc\\e[2J\\xff.wav: 0.00\t1\n"}));
}

// On a terminal that shows both, the progress line is taken away before
// keys are written, and is not shown while a line of keys is unfinished.
TEST(KeyStreamTest, TheProgressLineNeverRunsIntoALineOfKeys)
{
    std::ostringstream terminal;
    auto now = std::chrono::steady_clock::time_point{};
    ProgressMeter progress(&terminal, [&] { return now += 1s; });
    KeyStream stream(terminal, &progress, true);
    TextKeyOutput keys(stream, false, false);
    const DecodeProgress read{100, 1000, 8000};

    progress.start("a.wav");
    progress.update(read);
    keys.begin("a.wav");
    keys.keyAppended('1', 0);
    progress.update(read);  // the line of keys is open: nothing is shown
    keys.keyAppended('2', 0);
    keys.end(0);
    progress.update(read);  // shown again
    EXPECT_EQ(terminal.str(), "\ra.wav: 10%\r          \r12\n\ra.wav: 10%");
}

TEST(KeySpansTest, KeysEndInTheOrderOfTheirReleasesAndAreTakenInTheirOwnOrder)
{
    KeySpans spans;
    spans.keyAppended('1', 10);
    spans.keyAppended('2', 20);
    spans.keyAppended('1', 30);
    EXPECT_TRUE(spans.takeEnded().empty());
    spans.keyReleased('2', 25);
    // The first key still sounds, so the second waits for it.
    EXPECT_TRUE(spans.takeEnded().empty());
    spans.keyReleased('1', 35);  // the earliest '1' that sounds
    EXPECT_EQ(spans.takeEnded(), (std::vector<DecodedKey>{{'1', 10, 35}, {'2', 20, 25}}));
    spans.keyReleased('3', 40);  // no such key sounds: nothing happens
    spans.endAll(50);
    EXPECT_EQ(spans.takeEnded(), (std::vector<DecodedKey>{{'1', 30, 50}}));
    EXPECT_TRUE(spans.keys().empty());
}

}  // namespace
}  // namespace tonehark::testing
