// The keys as text, written as they come, and the progress line kept off
// their lines; the pairing of a key's start with its end.

#include "analysis/KeySpans.h"
#include "output/KeyOutput.h"
#include "tests/support/TimeZone.h"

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
    // All that was written, in one.
    std::string text() const
    {
        std::string all;
        for (const std::string& piece : written.pieces) all += piece;
        return all;
    }

    Pieces written;
    std::ostream out{&written};
    KeyStream stream{out};
};

TextKeyFormat Plain(bool named = false)
{
    TextKeyFormat format;
    format.named = named;
    return format;
}

TextKeyFormat Timed(bool named = false)
{
    TextKeyFormat format;
    format.times = true;
    format.named = named;
    return format;
}

TEST_F(TextKeyOutputTest, EachKeyIsWrittenAsItIsAppendedOnTheRecordingsLine)
{
    TextKeyOutput keys(stream, Plain(true));
    keys.begin("call.wav", InputKind::File);
    keys.keyAppended('5', 1000);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"call.wav: 5"}));
    keys.keyReleased('5', 2000);
    keys.keyAppended('#', 3000);
    keys.end(4000);
    keys.finished("call.wav", {4000, 2, "", false});
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"call.wav: 5", "#", "\n"}));
}

// One line per input, whatever came of it: keys, none, keys and then a
// fault, a fault alone; never a space at the end of a line.
TEST_F(TextKeyOutputTest, EveryInputHasOneLineAFailedOneMarkedSo)
{
    TextKeyOutput keys(stream, Plain(true));
    keys.begin("a.wav", InputKind::File);
    keys.keyAppended('1', 0);
    keys.end(100);
    keys.finished("a.wav", {100, 1, "", false});
    keys.begin("junk.wav", InputKind::File);
    keys.finished("junk.wav", {0, 0, "Format not recognised", false});
    keys.begin("cut.wav", InputKind::File);
    keys.keyAppended('2', 0);
    keys.end(100);
    keys.finished("cut.wav", {100, 1, "Truncated", false});
    keys.begin("-", InputKind::Stream);
    keys.end(100);
    keys.finished("-", {100, 0, "", false});
    EXPECT_EQ(text(), "a.wav: 1\njunk.wav: (failed)\ncut.wav: 2 (failed)\n(standard input):\n");

    std::ostringstream alone;
    KeyStream aloneStream(alone);
    TextKeyOutput unnamed(aloneStream, Plain());
    unnamed.begin("quiet.wav", InputKind::File);
    unnamed.end(100);
    unnamed.finished("quiet.wav", {100, 0, "", false});
    unnamed.begin("junk.wav", InputKind::File);
    unnamed.finished("junk.wav", {0, 0, "Format not recognised", false});
    EXPECT_EQ(alone.str(), "\n(failed)\n");
}

TEST_F(TextKeyOutputTest, WithTimesEachKeyIsALineOfItsOwnAtOnce)
{
    TextKeyOutput keys(stream, Timed());
    keys.begin("call.wav", InputKind::File);
    keys.keyAppended('5', 11025 * 3 / 2);
    keys.keyAppended('*', 11025 * 100 + 55);
    keys.end(11025 * 200);
    keys.finished("call.wav", {11025 * 200, 2, "Truncated", false});
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"1.50\t5\n", "100.00\t*\n"}));
}

// The channel follows where the input has more than one; a mono input's
// lines stay as they were.
TEST_F(TextKeyOutputTest, WithTimesTheChannelFollowsWhereThereIsMoreThanOne)
{
    TextKeyOutput keys(stream, Timed(true));
    keys.begin("stereo.wav", InputKind::File);
    keys.opened(2);
    keys.keyAppendedOn('4', 11025 * 3, 2);
    keys.keyAppendedOn('5', 11025 * 4, 1);
    keys.begin("mono.wav", InputKind::File);
    keys.opened(1);
    keys.keyAppendedOn('6', 11025, 1);
    EXPECT_EQ(text(), "stereo.wav: 3.00\t4\t2\nstereo.wav: 4.00\t5\t1\nmono.wav: 1.00\t6\n");
}

// Names are escaped for the terminal, as on standard error.
TEST_F(TextKeyOutputTest, NamesAreShownEscaped)
{
    TextKeyOutput keys(stream, Timed(true));
    keys.begin("esc\x1b[2J\xff.wav", InputKind::File);
    keys.keyAppended('1', 0);
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"esc\\e[2J\\xff.wav: 0.00\t1\n"}));
}

// A live input's keys come a line per sequence: the line is written once
// no key has followed for the gap, by the samples analysed or, while the
// input delivers nothing, by the time waited; a recording file keeps its
// keys on one line unless a gap is asked for.
TEST_F(TextKeyOutputTest, ALiveInputHasALinePerKeySequence)
{
    using Clock = KeySequence::Clock;
    const Clock::time_point start{};
    constexpr std::int64_t Second = 11025;
    const auto key = [](TextKeyOutput& keys, char k, double at) {
        keys.keyAppended(k, static_cast<std::int64_t>(at * Second));
        keys.keyReleased(k, static_cast<std::int64_t>((at + 0.1) * Second));
    };

    TextKeyOutput live(stream, Plain());
    live.begin("-", InputKind::Stream);
    key(live, '1', 1.0);
    key(live, '2', 1.5);
    live.waited(2 * Second, start);
    EXPECT_EQ(text(), "12");
    live.waited(2 * Second, start + 3s);  // the stream stalls: nothing comes
    EXPECT_EQ(text(), "12");
    live.waited(2 * Second, start + 3500ms);
    EXPECT_EQ(text(), "12\n");
    key(live, '3', 30.0);
    live.waited(31 * Second, start + 4s);
    key(live, '4', 40.0);  // told in the same piece as the silence before it
    live.end(41 * Second);
    live.finished("-", {41 * Second, 4, "", false});
    EXPECT_EQ(text(), "12\n3\n4\n");

    std::ostringstream file;
    KeyStream fileStream(file);
    TextKeyOutput recording(fileStream, Plain());
    recording.begin("call.wav", InputKind::File);
    key(recording, '1', 1.0);
    key(recording, '2', 30.0);
    recording.waited(60 * Second, start + 1h);
    recording.end(60 * Second);
    recording.finished("call.wav", {60 * Second, 2, "", false});
    EXPECT_EQ(file.str(), "12\n");

    std::ostringstream split;
    KeyStream splitStream(split);
    TextKeyFormat gap = Plain(true);
    gap.gap = std::chrono::seconds(5);
    TextKeyOutput asked(splitStream, gap);
    asked.begin("call.wav", InputKind::File);
    key(asked, '1', 1.0);
    asked.waited(3 * Second, start + 1h);  // a file's reading time is no silence
    key(asked, '2', 3.0);
    key(asked, '3', 30.0);
    asked.end(60 * Second);
    asked.finished("call.wav", {60 * Second, 3, "", false});
    EXPECT_EQ(split.str(), "call.wav: 12\ncall.wav: 3\n");

    std::ostringstream whole;
    KeyStream wholeStream(whole);
    TextKeyFormat none = Plain();
    none.gap = std::chrono::seconds(0);
    TextKeyOutput oneLine(wholeStream, none);
    oneLine.begin({}, InputKind::Capture);
    key(oneLine, '1', 1.0);
    oneLine.waited(100 * Second, start + 1h);
    key(oneLine, '2', 100.0);
    oneLine.end(101 * Second);
    EXPECT_EQ(whole.str(), "12\n");
}

// With the clock, a live input's keys have the local time at which their
// tones began, as the window's saved keys have it.
TEST_F(TextKeyOutputTest, TheClockGivesTheTimeOfDayAtWhichEachKeyBegan)
{
    const TimeZone utc("UTC0");
    TextKeyFormat format = Timed();
    format.clock = true;
    TextKeyOutput keys(stream, format);
    const WallClock::time_point noon = WallClock::time_point(std::chrono::seconds(1751371200));  // 2025-07-01T12:00Z
    keys.begin({}, InputKind::Capture);
    keys.arrived(11025 * 3, noon);
    keys.keyAppended('7', 2205 * 11);  // 2.2 s
    EXPECT_EQ(text(), "2025-07-01T11:59:59.200+00:00\t7\n");
}

// On a terminal that shows both, the progress line is taken away before
// keys are written, and is not shown while a line of keys is unfinished.
TEST(KeyStreamTest, TheProgressLineNeverRunsIntoALineOfKeys)
{
    std::ostringstream terminal;
    auto now = std::chrono::steady_clock::time_point{};
    ProgressMeter progress(&terminal, [&] { return now += 1s; });
    KeyStream stream(terminal, &progress, true);
    TextKeyOutput keys(stream, Plain());
    const DecodeProgress read{100, 1000, 8000};

    progress.start("a.wav");
    progress.update(read);
    keys.begin("a.wav", InputKind::File);
    keys.keyAppended('1', 0);
    progress.update(read);  // the line of keys is open: nothing is shown
    keys.keyAppended('2', 0);
    keys.end(0);
    keys.finished("a.wav", {0, 2, "", false});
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
