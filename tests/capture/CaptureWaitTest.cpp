#include "tests/capture/CaptureLoopFixture.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <ostream>

namespace tonehark::testing {
namespace {

TEST_F(CaptureLoopTest, CloseDuringCaptureEndsTheLoopAfterTheEventPump)
{
    queueBlocks(10);
    closeAtTurn(3);
    loop.Start_Click();
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(api.count("prepare"), 3);
    EXPECT_EQ(api.calls.back(), "close 7");
    EXPECT_EQ(api.count("reset"), 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(loop.capturing());

    // The program is ending: Start does nothing any more.
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices.size(), 1u);
}

TEST_F(CaptureLoopTest, WhileABlockIsAwaitedTheWindowsEventsAreHandledInTime)
{
    // The first block takes a second to come.
    api.delays = {std::chrono::milliseconds(1000)};
    queueBlocks(2);
    closeAtTurn(2);
    loop.Start_Click();

    EXPECT_EQ(turns, 2);
    EXPECT_TRUE(messages.shown.empty());
    // No wait lasts longer than the pump interval, and after each wait that
    // ended without the block the events were handled.
    ASSERT_FALSE(api.waitTimeouts.empty());
    EXPECT_LE(*std::max_element(api.waitTimeouts.begin(), api.waitTimeouts.end()), CaptureLoop::PumpInterval);
    EXPECT_EQ(waitPumps, 1000 / CaptureLoop::PumpInterval.count() - 1);
    for (std::size_t i = 0; i + 1 < api.calls.size(); ++i) {
        if (api.calls[i] == "wait 7" && api.calls[i + 1] != "unprepare 7") {
            EXPECT_EQ(api.calls[i + 1], "pump while waiting") << "after call " << i;
        }
    }
}

TEST_F(CaptureLoopTest, CloseWhileABlockIsAwaitedReleasesTheDeviceAndEndsTheLoopAtOnce)
{
    api.delays = {std::chrono::milliseconds(5000)};
    queueBlocks(1);
    closeWhileWaiting(3);
    loop.Start_Click();

    EXPECT_EQ(turns, 0);
    EXPECT_EQ(waitPumps, 3);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(loop.capturing());
    // The reset handed the queued header back, so the close worked; nothing
    // else was called on the device afterwards.
    const std::vector<std::string> tail(api.calls.end() - 3, api.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"pump while waiting", "reset 7", "close 7"}));
    EXPECT_FALSE(api.openHandle.has_value());
}

TEST_F(CaptureLoopTest, StartAndClearWhileABlockIsAwaitedLeaveTheWaitAlone)
{
    api.delays = {std::chrono::milliseconds(500)};
    queueBlocks(2);
    closeAtTurn(2);
    text.value = " 12";
    onWaitPump = [this](int pump) {
        if (pump == 2) {
            loop.Start_Click();
            text.value = " ";
        }
    };
    loop.Start_Click();

    // The press, with the device in hand selected, changed nothing: one
    // open, the header stayed queued (the stand-in fails a wait whose header
    // is not), and the block came.
    EXPECT_EQ(api.openedDevices.size(), 1u);
    EXPECT_EQ(api.count("start"), 1);
    EXPECT_EQ(api.count("add"), 2);
    EXPECT_EQ(turns, 2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(text.value, " ");
}

struct OpenCase {
    const char* what;
    int failingOpens;           // 1: the slow open fails in the end
    std::vector<Message> shown;
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.what;
}

class SlowOpen : public CaptureLoopTest, public ::testing::WithParamInterface<OpenCase> {};

// The device takes half a second to open (or to fail): meanwhile the
// window's events are handled in time; Start with the device being opened
// selected changes nothing, and Clear works.
TEST_P(SlowOpen, TheWindowsEventsAreHandledWhileTheDeviceOpens)
{
    api.openDelay = std::chrono::milliseconds(500);
    api.failingOpens = GetParam().failingOpens;
    queueBlocks(1);
    closeAtTurn(1);
    text.value = " 12";
    bool openingWhenPumped = true;
    onOpenPump = [this, &openingWhenPumped](int pump) {
        openingWhenPumped = openingWhenPumped && loop.opening() && !loop.capturing();
        if (pump == 2) {
            loop.Start_Click();
            text.value = " ";
        }
    };
    loop.Start_Click();

    EXPECT_EQ(openPumps, 500 / CaptureLoop::PumpInterval.count());
    EXPECT_TRUE(openingWhenPumped);
    EXPECT_FALSE(loop.opening());
    // Each slice of the open's wait was followed by the events.
    for (std::size_t i = 0; i + 1 < api.calls.size(); ++i) {
        if (api.calls[i].rfind("opening", 0) == 0) {
            EXPECT_EQ(api.calls[i + 1], "pump while opening") << "after call " << i;
        }
    }
    // The press during the open changed nothing, the Clear was kept.
    EXPECT_EQ(api.openedDevices.size(), 1u);
    EXPECT_EQ(text.value, " ");
    EXPECT_EQ(messages.shown, GetParam().shown);
    EXPECT_EQ(turns, GetParam().failingOpens == 0 ? 1 : 0);
    // Only the loop's own open handles the window's events.
    EXPECT_FALSE(api.openWait.keepWaiting);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, SlowOpen,
    ::testing::Values(OpenCase{"AndCaptureRuns", 0, {}},
                      OpenCase{"AndFails", 1,
                               {Message{"Wave input device didn't open!!", "Woops", MessageIcon::Exclamation}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CaptureLoopTest, CloseWhileTheDeviceOpensGivesTheOpenUpWithoutAMessage)
{
    api.openDelay = std::chrono::milliseconds(1000);
    queueBlocks(1);
    closeWhileOpening(3);
    loop.Start_Click();

    EXPECT_EQ(openPumps, 3);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(loop.opening());
    EXPECT_FALSE(loop.capturing());
    // The open stored 0 as it began, so Close's teardown went to handle 0;
    // the open was given up right after the events, and nothing followed.
    const std::vector<std::string> tail(api.calls.end() - 4, api.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"pump while opening", "reset 0", "close 0", "open 0 given up"}));
    EXPECT_FALSE(api.openHandle.has_value());
    EXPECT_EQ(loop.waveIn(), 0u);

    // The program is ending: Start does nothing any more.
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices.size(), 1u);
}

TEST_F(CaptureLoopTest, CloseBeforeAnyStartUsesHandleZero)
{
    loop.CloseDevice();
    EXPECT_EQ(api.calls, (std::vector<std::string>{"reset 0", "close 0"}));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace tonehark::testing
