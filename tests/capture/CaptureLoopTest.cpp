#include "capture/CaptureLoop.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/ScriptedWaveIn.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <ostream>

namespace tonehark::testing {
namespace {

using Message = RecordedMessages::Message;

// A block of 512 samples whose every value is `value`.
std::vector<std::int16_t> Flat(std::int16_t value)
{
    return std::vector<std::int16_t>(BlockSamples, value);
}

class CaptureLoopTest : public ::testing::Test {
protected:
    CaptureLoopTest()
    {
        api.devices = {{"Mic", WAVE_FORMAT_1M16}, {"Line", 0}, {"Headset", WAVE_FORMAT_1M16}};
        box.addEntry("Mic", 0);
        box.addEntry("Headset", 2);
        box.select(0);
        PrepareForCapture(loop);
    }

    // The window's Close during the n-th event-pump step.
    void closeAtTurn(int n)
    {
        onPump = [this, n](int turn) {
            if (turn == n) {
                loop.CloseDevice();
                loop.requestEnd();
            }
        };
    }

    void queueBlocks(int count, std::int16_t value = 1000)
    {
        for (int i = 0; i < count; ++i) {
            api.blocks.push_back(Flat(static_cast<std::int16_t>(value + i)));
        }
    }

    // The window's Close while a block is awaited, at the n-th event-pump
    // step of the wait.
    void closeWhileWaiting(int n)
    {
        onWaitPump = [this, n](int pump) {
            if (pump == n) {
                loop.CloseDevice();
                loop.requestEnd();
            }
        };
    }

    // The window's Close while the device opens, at the n-th event-pump
    // step of the open's wait.
    void closeWhileOpening(int n)
    {
        onOpenPump = [this, n](int pump) {
            if (pump == n) {
                loop.CloseDevice();
                loop.requestEnd();
            }
        };
    }

    // Handles an event-pump step: after a block the header was released
    // last; during a block's wait, the wait was the last call; during an
    // open's wait, the open's "opening".
    void pump()
    {
        const std::string last = api.calls.empty() ? std::string() : api.calls.back();
        const auto lastIs = [&](const char* call) { return last.rfind(call, 0) == 0; };
        const auto step = [](int& count, const std::function<void(int)>& handler) {
            ++count;
            if (handler) {
                handler(count);
            }
        };
        if (lastIs("unprepare")) {
            api.calls.push_back("pump");
            step(turns, onPump);
        } else if (lastIs("opening")) {
            api.calls.push_back("pump while opening");
            step(openPumps, onOpenPump);
        } else {
            api.calls.push_back("pump while waiting");
            step(waitPumps, onWaitPump);
        }
    }

    ScriptedWaveIn api;
    ListDeviceBox box;
    MemorySurface surface;
    StringText text;
    RecordedMessages messages;
    int turns = 0;      // event-pump steps after a block, one a turn
    int waitPumps = 0;  // event-pump steps while a block is awaited
    int openPumps = 0;  // event-pump steps while the device opens
    std::function<void(int)> onPump;
    std::function<void(int)> onWaitPump;
    std::function<void(int)> onOpenPump;
    CaptureLoop loop{api, {box, surface, text, messages, [this] { pump(); }}};
};

TEST_F(CaptureLoopTest, StartFillsTheFormatAndOpensTheDeviceOfTheSelectedEntry)
{
    box.select(1);  // "Headset", device 2
    queueBlocks(1);
    closeAtTurn(1);
    loop.Start_Click();

    ASSERT_EQ(api.openedDevices, std::vector<UINT>{2});
    const WAVEFORMATEX& f = api.openFormats[0];
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 11025u);
    EXPECT_EQ(f.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(loop.waveFormat().nAvgBytesPerSec, 22050u);
    EXPECT_EQ(loop.waveIn(), 7u);
}

TEST_F(CaptureLoopTest, StartWithNoEntrySelectedOpensTheWaveMapper)
{
    box.typeText();
    queueBlocks(1);
    closeAtTurn(1);
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices, std::vector<UINT>{WAVE_MAPPER});
}

TEST_F(CaptureLoopTest, FailedOpenSaysSoAndASecondPressTriesAgain)
{
    api.failingOpens = 1;
    loop.Start_Click();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (Message{"Wave input device didn't open!!", "Woops", MessageIcon::Exclamation}));
    EXPECT_EQ(api.count("start"), 0);
    EXPECT_EQ(api.count("prepare"), 0);
    EXPECT_EQ(loop.waveIn(), 0u);
    EXPECT_FALSE(loop.capturing());

    queueBlocks(2);
    closeAtTurn(2);
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices.size(), 2u);
    EXPECT_EQ(api.count("start 7"), 1);
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(CaptureLoopTest, EachTurnPreparesQueuesWaitsReleasesAnalysesThenPumps)
{
    queueBlocks(2);
    closeAtTurn(2);
    onPump = [this, close = onPump](int turn) {
        // The block was drawn and tested before the pump.
        EXPECT_EQ(surface.clears, turn);
        close(turn);
    };
    loop.Start_Click();

    const std::vector<std::string> expected{
        "open 0 -> 7", "start 7",  "prepare 7", "add 7",   "wait 7",  "unprepare 7", "pump",
        "prepare 7",   "add 7",    "wait 7",    "unprepare 7", "pump", "reset 7",     "close 7",
    };
    EXPECT_EQ(api.calls, expected);
    // The first block of a capture may be slow to come; the others not (see
    // SlowBlocks).
    EXPECT_EQ(CaptureLoop::FirstBlockTimeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(CaptureLoop::BlockTimeout, std::chrono::milliseconds(2000));
}

TEST_F(CaptureLoopTest, FlagsAreClearedBeforeEveryPrepare)
{
    // The stand-in leaves WHDR_DONE set after a block, as the layer does.
    queueBlocks(5);
    closeAtTurn(5);
    loop.Start_Click();
    EXPECT_EQ(api.flagsAtPrepare, std::vector<DWORD>(5, 0u));
    EXPECT_EQ(api.lengthsAtAdd, std::vector<DWORD>(5, 1024u));
}

TEST_F(CaptureLoopTest, OnlyTheFirstHalfOfInDataIsEverWritten)
{
    queueBlocks(40, 500);
    closeAtTurn(40);
    onPump = [this, close = onPump](int turn) {
        const SampleBlock& in = loop.inData();
        const auto value = static_cast<std::int16_t>(500 + turn - 1);
        EXPECT_TRUE(std::all_of(in.begin(), in.begin() + BlockSamples, [&](auto s) { return s == value; }))
            << "turn " << turn;
        EXPECT_TRUE(std::all_of(in.begin() + BlockSamples, in.end(), [](auto s) { return s == 0; }))
            << "turn " << turn;
        close(turn);
    };
    loop.Start_Click();
    EXPECT_EQ(turns, 40);
}

TEST_F(CaptureLoopTest, DecodesTheKeysInTheCapturedBlocks)
{
    const std::vector<std::int16_t> sound = GenerateDtmf("159#", DtmfOptions{});
    for (std::size_t at = 0; at + BlockSamples <= sound.size(); at += BlockSamples) {
        api.blocks.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                sound.begin() + static_cast<std::ptrdiff_t>(at + BlockSamples));
    }
    const int blocks = static_cast<int>(api.blocks.size());
    closeAtTurn(blocks);
    int mostPixels = 0;
    onPump = [&, close = onPump](int turn) {
        mostPixels = std::max(mostPixels, surface.pixelsSet());
        close(turn);
    };
    loop.Start_Click();
    EXPECT_EQ(text.value, " 159#");
    EXPECT_EQ(surface.clears, blocks);
    EXPECT_GT(mostPixels, 0);  // the tones' bars showed
}

struct EndCase {
    const char* what;
    WaitResult wait;
    std::string message;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.what;
}

class CaptureEnds : public CaptureLoopTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CaptureEnds, CleanlyWithTheMessageAndTheTextKept)
{
    api.afterBlocks = GetParam().wait;
    api.failureReason = "the device was unplugged";
    text.value = " 12";
    queueBlocks(3);
    messages.onShow = [this] {
        // By the time the user reads the message the device is released.
        EXPECT_FALSE(api.openHandle.has_value());
    };
    loop.Start_Click();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (Message{GetParam().message, "Woops", MessageIcon::Exclamation}));
    EXPECT_EQ(text.value, " 12");
    EXPECT_EQ(turns, 3);
    EXPECT_FALSE(loop.capturing());
    // After the last wait: reset, release the header, close; nothing more.
    const std::vector<std::string> tail(api.calls.end() - 3, api.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"reset 7", "unprepare 7", "close 7"}));
    EXPECT_EQ(api.count("close"), 1);
    EXPECT_EQ(loop.waveIn(), 7u);  // never set back to 0

    // Start works again, with a fresh open and a first block that may be slow.
    queueBlocks(1);
    api.delays = {std::chrono::milliseconds(3000)};
    closeAtTurn(turns + 1);
    loop.Start_Click();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(api.openedDevices.size(), 2u);
    EXPECT_EQ(loop.waveIn(), 8u);
    EXPECT_EQ(api.count("start 8"), 1);
    EXPECT_EQ(turns, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CaptureEnds,
    ::testing::Values(EndCase{"TimedOut", WaitResult::TimedOut, "Audio input stopped: no sound arrived for 2 seconds"},
                      EndCase{"DeviceFailed", WaitResult::Failed, "Audio input stopped: the device was unplugged"}),
    [](const auto& info) { return std::string(info.param.what); });

struct SlowCase {
    const char* what;
    std::deque<std::chrono::milliseconds> delays;  // of the blocks in turn
    int turns;                                     // blocks analysed before capture ends
    std::string message;                           // empty: capture went on until Close
};

void PrintTo(const SlowCase& c, std::ostream* out)
{
    *out << c.what;
}

class SlowBlocks : public CaptureLoopTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowBlocks, TheFirstBlockMayTakeLongerThanTheOthers)
{
    using std::chrono::milliseconds;
    api.delays = GetParam().delays;
    queueBlocks(4);
    closeAtTurn(4);
    loop.Start_Click();

    EXPECT_EQ(turns, GetParam().turns);
    if (GetParam().message.empty()) {
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
    } else {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, GetParam().message);
        EXPECT_EQ(api.count("close"), 1);
    }
    EXPECT_FALSE(loop.capturing());
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SlowBlocks,
    ::testing::Values(
        SlowCase{"FirstAfter3Seconds", {std::chrono::milliseconds(3000)}, 4, ""},
        SlowCase{"FirstAfter9Point9Seconds", {std::chrono::milliseconds(9900)}, 4, ""},
        SlowCase{"FirstAfter11Seconds", {std::chrono::milliseconds(11000)}, 0,
                 "Audio input stopped: no sound arrived for 10 seconds"},
        SlowCase{"SecondAfter3Seconds", {std::chrono::milliseconds(0), std::chrono::milliseconds(3000)}, 1,
                 "Audio input stopped: no sound arrived for 2 seconds"},
        SlowCase{"ThirdAfter1Point9Seconds",
                 {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(1900)}, 4,
                 ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CaptureLoopTest, StartPressedDuringCaptureIsIgnored)
{
    queueBlocks(4);
    closeAtTurn(4);
    onPump = [this, close = onPump](int turn) {
        EXPECT_TRUE(loop.capturing());
        if (turn == 2) {
            loop.Start_Click();
        }
        close(turn);
    };
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices.size(), 1u);
    EXPECT_EQ(api.count("start"), 1);
    EXPECT_EQ(turns, 4);
    EXPECT_TRUE(messages.shown.empty());
}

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

    // The press was ignored: one open, the header stayed queued (the
    // stand-in fails a wait whose header is not), and the block came.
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
// window's events are handled in time; Start is ignored and Clear works.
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
    // The press during the open was ignored, the Clear kept.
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
