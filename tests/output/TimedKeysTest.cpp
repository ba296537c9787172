// The window's keys with their wall-clock times: the time's text, when a key
// was heard, and which keys of an edited text still have their times.

#include "output/TimedKeys.h"

#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

// 2025-03-14T14:09:26.535 UTC, and a summer's day 2025-07-01T10:00:00.004 UTC.
const WallClock::time_point March = WallClock::time_point(1741961366535ms);
const WallClock::time_point July = WallClock::time_point(1751364000004ms);

struct ClockCase {
    const char* what;
    const char* zone;
    WallClock::time_point when;
    std::string expected;
};

void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.what;
}

class WallClockTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(WallClockTextTest, IsLocalIso8601WithMillisecondsAndTheOffset)
{
    const TimeZone zone(GetParam().zone);
    EXPECT_EQ(WallClockText(GetParam().when), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, WallClockTextTest,
    ::testing::Values(ClockCase{"Utc", "UTC0", March, "2025-03-14T14:09:26.535+00:00"},
                      ClockCase{"CentralEuropeWinter", "CET-1CEST,M3.5.0,M10.5.0/3", March,
                                "2025-03-14T15:09:26.535+01:00"},
                      ClockCase{"CentralEuropeSummer", "CET-1CEST,M3.5.0,M10.5.0/3", July,
                                "2025-07-01T12:00:00.004+02:00"},
                      ClockCase{"WestOfUtcAcrossMidnight", "EST5", July, "2025-07-01T05:00:00.004-05:00"},
                      ClockCase{"HalfHourOffset", "IST-5:30", March, "2025-03-14T19:39:26.535+05:30"},
                      ClockCase{"BeforeTheSecond", "UTC0", March - 536ms, "2025-03-14T14:09:25.999+00:00"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(HeardAtTest, TakesOffTheSoundAnalysedAfterTheKey)
{
    // 11,025 samples after the key: one second.
    EXPECT_EQ(HeardAt(July, 22050, 33075), July - 1s);
    EXPECT_EQ(HeardAt(July, 1000, 1000), July);
    // Samples count from the capture's start; none can come after the end.
    EXPECT_EQ(HeardAt(July, 5000, 4000), July);
}

struct DifferenceCase {
    const char* what;
    std::u16string before;
    std::u16string after;
    std::optional<std::size_t> cursor;
    TextEdit expected;
};

void PrintTo(const DifferenceCase& c, std::ostream* out)
{
    *out << c.what;
}

class DifferenceTest : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(DifferenceTest, FindsTheEditWhereTheCursorSaysItWas)
{
    const DifferenceCase& c = GetParam();
    EXPECT_EQ(Difference(c.before, c.after, c.cursor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DifferenceTest,
    ::testing::Values(DifferenceCase{"KeyAppended", u" 12", u" 123", 4, {3, 0, 1}},
                      DifferenceCase{"RepeatedKeyAppended", u" 55", u" 555", 4, {3, 0, 1}},
                      DifferenceCase{"Typed", u" 12", u" 1x2", 3, {2, 0, 1}},
                      DifferenceCase{"RepeatTypedBeforeItsLike", u" 5", u" 55", 2, {1, 0, 1}},
                      DifferenceCase{"RepeatTypedAfterItsLike", u" 5", u" 55", 3, {2, 0, 1}},
                      DifferenceCase{"FirstOfARepeatDeleted", u" 55", u" 5", 1, {1, 1, 0}},
                      DifferenceCase{"SecondOfARepeatDeleted", u" 55", u" 5", 2, {2, 1, 0}},
                      DifferenceCase{"WithoutACursor", u" 55", u" 5", std::nullopt, {2, 1, 0}},
                      DifferenceCase{"CursorThatCannotBe", u" 15", u" 5", 3, {1, 1, 0}},
                      DifferenceCase{"Pasted", u" 12", u" 1ab2", 4, {2, 0, 2}},
                      DifferenceCase{"Replaced", u" call 12", u" 12", 1, {1, 5, 0}},
                      DifferenceCase{"SelectionReplaced", u" 123", u" 1x3", 3, {2, 1, 1}},
                      DifferenceCase{"Cleared", u" 1234", u" ", 1, {1, 4, 0}},
                      DifferenceCase{"Unchanged", u" 12", u" 12", 3, {3, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TimedKeysTest, KeysKeepTheirTimesWhileTheyStayInTheText)
{
    TimedKeys keys;
    // " 12": both decoded.
    keys.heard(1, '1', March);
    keys.heard(2, '2', March + 1s);
    // The user types "call " after the space: the keys move along.
    keys.edited({1, 0, 5});
    EXPECT_EQ(keys.all(), (std::vector<TimedKeys::Key>{{6, '1', March}, {7, '2', March + 1s}}));
    // A key appended: " call 125".
    keys.edited({8, 0, 1});
    keys.heard(8, '5', March + 2s);
    // The user deletes the "2".
    keys.edited({7, 1, 0});
    EXPECT_EQ(keys.all(), (std::vector<TimedKeys::Key>{{6, '1', March}, {7, '5', March + 2s}}));
    EXPECT_EQ(keys.between(0, 7), (std::vector<TimedKeys::Key>{{6, '1', March}}));
    EXPECT_EQ(keys.between(7, 8), (std::vector<TimedKeys::Key>{{7, '5', March + 2s}}));
    EXPECT_TRUE(keys.between(0, 6).empty());
    // Clear: the text is a single space again.
    keys.edited({1, 7, 0});
    EXPECT_TRUE(keys.all().empty());
}

TEST(TimedKeysTest, LinesGiveTimeTabKey)
{
    const TimeZone zone("UTC0");
    EXPECT_EQ(TimedKeyLines({{1, '5', March}, {2, '#', July}}),
              "2025-03-14T14:09:26.535+00:00\t5\n2025-07-01T10:00:00.004+00:00\t#\n");
    EXPECT_EQ(TimedKeyLines({}), "");
}

}  // namespace
}  // namespace tonehark::testing
