#include "output/ProgressMeter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

class ProgressMeterTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{};
    std::ostringstream terminal;
    ProgressMeter meter{&terminal, [this] { return now; }};

    static DecodeProgress Read(std::int64_t frames, std::optional<std::int64_t> of = 1000)
    {
        return {frames, of, 8000};
    }
};

TEST_F(ProgressMeterTest, ShowsNothingForTheFirstHalfSecond)
{
    meter.start("talk.wav");
    meter.update(Read(100));
    now += 499ms;
    meter.update(Read(200));
    meter.clear();
    EXPECT_EQ(terminal.str(), "");
}

TEST_F(ProgressMeterTest, ShowsThePercentageAtMostFourTimesASecondOnOneLine)
{
    meter.start("talk.wav");
    now += 500ms;
    meter.update(Read(250));
    EXPECT_EQ(terminal.str(), "\rtalk.wav: 25%");
    now += 249ms;
    meter.update(Read(300));
    EXPECT_EQ(terminal.str(), "\rtalk.wav: 25%");
    now += 1ms;
    meter.update(Read(1000));
    EXPECT_EQ(terminal.str(), "\rtalk.wav: 25%\rtalk.wav: 100%");
    meter.clear();
    EXPECT_EQ(terminal.str(), "\rtalk.wav: 25%\rtalk.wav: 100%\r              \r");
    // Cleared once is enough.
    meter.clear();
    EXPECT_EQ(terminal.str(), "\rtalk.wav: 25%\rtalk.wav: 100%\r              \r");
}

TEST_F(ProgressMeterTest, AShorterLineBlanksTheRestOfTheLongerOne)
{
    meter.start("a-long-name.flac");
    now += 600ms;
    meter.update(Read(990));
    meter.start("b.wav");
    now += 600ms;
    meter.update(Read(10));
    // The new recording's start took the old line away first.
    EXPECT_EQ(terminal.str(), "\ra-long-name.flac: 99%\r                     \r\rb.wav: 1%");
}

TEST_F(ProgressMeterTest, ShowsTheSecondsReadWhenTheLengthIsUnknown)
{
    meter.start("(standard input)");
    now += 1s;
    meter.update(Read(8000 * 95, std::nullopt));
    EXPECT_EQ(terminal.str(), "\r(standard input): 95 s");
}

}  // namespace
}  // namespace tonehark::testing
