#include "capture/alsa/CapturePacer.h"

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test moves it.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    CapturePacer::Clock clock()
    {
        return [this] { return now; };
    }
};

TEST(CapturePacer, AStartLetsAWholeBufferBeReadAtOnceAndNoMore)
{
    FakeClock time;
    CapturePacer pacer(11025, time.clock());
    pacer.restart(5512);
    EXPECT_DOUBLE_EQ(pacer.refill(), 5512);
    // However long nothing was read, the credit stays a buffer's worth.
    time.now += 10s;
    EXPECT_DOUBLE_EQ(pacer.refill(), 5512);
}

TEST(CapturePacer, CreditGrowsAtTheRateWithItsMarginAsTimePasses)
{
    FakeClock time;
    CapturePacer pacer(10000, time.clock());
    pacer.restart(5000);
    pacer.spend(5000);
    EXPECT_DOUBLE_EQ(pacer.refill(), 0);
    time.now += 100ms;
    EXPECT_DOUBLE_EQ(pacer.refill(), 0.1 * CapturePacer::Margin * 10000);
    // An input that delivers faster than real time is read at the rate:
    // what a second brings is a second's worth and the margin.
    pacer.spend(pacer.credit());
    double read = 0;
    for (int i = 0; i < 100; ++i) {
        time.now += 10ms;
        read += pacer.refill();
        pacer.spend(pacer.credit());
    }
    EXPECT_NEAR(read, CapturePacer::Margin * 10000, 1e-6);
}

TEST(CapturePacer, RestLastsUntilTheFramesAreDueRoundedUp)
{
    FakeClock time;
    CapturePacer pacer(10000, time.clock());
    pacer.restart(5000);
    EXPECT_EQ(pacer.restMs(500), 0);
    pacer.spend(5000);
    // 500 frames at 10,500 a second are due in 47.6 ms.
    EXPECT_EQ(pacer.restMs(500), 48);
    time.now += 48ms;
    pacer.refill();
    EXPECT_EQ(pacer.restMs(500), 0);
}

TEST(CapturePacer, ARestartForgetsWhatWasReadBefore)
{
    FakeClock time;
    CapturePacer pacer(8000, time.clock());
    pacer.restart(4000);
    pacer.spend(4000);
    pacer.restart(2000);
    EXPECT_DOUBLE_EQ(pacer.refill(), 2000);
}

}  // namespace
}  // namespace tonehark::testing
