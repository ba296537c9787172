// Where a line of keys ends: the keys' own times decide which sequence a key
// belongs to, the samples analysed (and on a live input the time waited)
// when the line can be written.

#include "output/KeySequence.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t Second = CaptureRate;
const KeySequence::Clock::time_point Start{};

// A key of 0.1 s that begins at `at` seconds.
void Key(KeySequence& sequence, double at, bool expectNew = false)
{
    const std::int64_t begins = std::llround(at * Second);
    EXPECT_EQ(sequence.appended(begins), expectNew) << "key at " << at << " s";
    sequence.released(begins + Second / 10);
}

TEST(KeySequenceTest, KeysWithinTheGapShareASequenceThatEndsOnceTheAnalysisHasPassedTheGap)
{
    KeySequence sequence(2s, false);
    EXPECT_FALSE(sequence.open());
    Key(sequence, 1.0);
    Key(sequence, 2.9);  // 1.8 s after the last one ended
    EXPECT_TRUE(sequence.open());
    // The last key ended at 3.0 s: the gap has passed at 5.0 s, but a key
    // that began just before is appended only up to MostKeyDelay later.
    const std::int64_t lastEnd = 3 * Second;
    sequence.analysed(lastEnd + 2 * Second + KeySequence::MostKeyDelay - 1, Start);
    EXPECT_FALSE(sequence.over(Start + 1h)) << "a file's waiting does not count";
    sequence.analysed(lastEnd + 2 * Second + KeySequence::MostKeyDelay, Start);
    EXPECT_TRUE(sequence.over(Start));
    EXPECT_FALSE(sequence.over(Start)) << "over once";
    EXPECT_FALSE(sequence.open());
    Key(sequence, 9.0);  // a new sequence, the line already ended
    EXPECT_TRUE(sequence.open());
}

// However late the analysis tells of the key, its time decides: a key that
// began the gap or more after the last one ended begins a new sequence, one
// that began before it does not.
TEST(KeySequenceTest, AKeyBeginningAfterTheGapBeginsANewSequenceWhenEverItIsTold)
{
    KeySequence sequence(2s, false);
    Key(sequence, 0.0);
    Key(sequence, 2.09);  // 1.99 s after the end at 0.1 s
    Key(sequence, 4.19, true);  // 2.0 s after the end at 2.19 s
    Key(sequence, 4.5);
}

TEST(KeySequenceTest, AKeyStillSoundingKeepsTheSequenceOpen)
{
    KeySequence sequence(1s, true);
    ASSERT_FALSE(sequence.appended(0));
    sequence.analysed(10 * Second, Start);
    EXPECT_FALSE(sequence.over(Start + 10s));
    sequence.released(10 * Second);
    sequence.analysed(10 * Second + Second / 2, Start + 10s);
    EXPECT_FALSE(sequence.over(Start + 10s));
    EXPECT_TRUE(sequence.over(Start + 11s + 200ms));
}

// A receiver's squelch holds the pipe shut: no samples come, and the time
// waited since the last ones is silence too; the wait counts from the last
// time the samples analysed grew, not from each look.
TEST(KeySequenceTest, OnALiveInputTheTimeWaitedForSamplesCountsAsSilence)
{
    KeySequence sequence(2s, true);
    Key(sequence, 1.0);
    const std::int64_t analysed = 1 * Second + Second / 2;  // 0.4 s after the key's end
    sequence.analysed(analysed, Start);
    const auto due = 2s + std::chrono::milliseconds(KeySequence::MostKeyDelay * 1000 / Second) - 400ms;
    sequence.analysed(analysed, Start + due - 50ms);  // a look while nothing came
    EXPECT_FALSE(sequence.over(Start + due - 50ms));
    EXPECT_TRUE(sequence.over(Start + due + 1ms));
}

TEST(KeySequenceTest, TheEndOfTheInputClosesTheSequence)
{
    KeySequence sequence(2s, true);
    ASSERT_FALSE(sequence.appended(0));
    sequence.close();
    EXPECT_FALSE(sequence.open());
    EXPECT_FALSE(sequence.appended(Second / 10)) << "the first key of a new sequence";
    EXPECT_TRUE(sequence.open());
}

}  // namespace
}  // namespace tonehark::testing
