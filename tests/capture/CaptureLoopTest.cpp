/*
 * Start_Click runs a whole capture on the scripted layer before it returns: it opens and starts
 * the selected device, then for each block prepares the header, queues it, waits, releases it,
 * analyses it and runs the event pump. The fixture's pump hooks decide when the window's Close
 * comes, so each test fixes how many blocks are analysed. The tests then check the recorded call
 * log, the format, the timeouts, the message shown when capture ends by itself, and whether a
 * later Start opens the device again.
 */
#include "tests/capture/CaptureLoopFixture.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <ostream>

namespace tonehark::testing {
namespace {

TEST_F(CaptureLoopTest, StartFillsTheFormatAndOpensTheDeviceOfTheSelectedEntry)
{
    box.select(1);  // "Headset", device 2
    queueBlocks(1);
    closeAtTurn(1);
    loop.Start_Click();

    // openedDevices records device numbers, not list positions: the entry at position 1 is tied to
    // device 2.
    ASSERT_EQ(api.openedDevices, std::vector<UINT>{2});
    const WAVEFORMATEX& f = api.openFormats[0];
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 11025u);
    // PCM tag 1, one channel and 16 bits give 2 bytes a sample, so the average rate is 11025 × 2 =
    // 22050 bytes a second and a block align of 2.
    EXPECT_EQ(f.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(loop.waveFormat().nAvgBytesPerSec, 22050u);
    // The scripted layer hands out 7 as the first handle, and 8 for the next open (see
    // CaptureEnds).
    EXPECT_EQ(loop.waveIn(), 7u);
}

TEST_F(CaptureLoopTest, StartWithNoEntrySelectedOpensTheWaveMapper)
{
    // With no entry selected after typing, the loop falls back to the mapper rather than any
    // listed device.
    box.typeText();
    queueBlocks(1);
    closeAtTurn(1);
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices, std::vector<UINT>{WAVE_MAPPER});
}

TEST_F(CaptureLoopTest, FailedOpenSaysSoAndASecondPressTriesAgain)
{
    // Only the next open fails; the second press below opens normally.
    api.failingOpens = 1;
    loop.Start_Click();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (Message{"Wave input device didn't open!!", "Woops", MessageIcon::Exclamation}));
    EXPECT_EQ(api.count("start"), 0);
    EXPECT_EQ(api.count("prepare"), 0);
    // A failed open leaves the handle at 0 and nothing is prepared or started.
    EXPECT_EQ(loop.waveIn(), 0u);
    EXPECT_FALSE(loop.capturing());

    queueBlocks(2);
    // turns keeps counting across presses, but the failed press made none, so turn 2 is the second
    // block of this capture.
    closeAtTurn(2);
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices.size(), 2u);
    EXPECT_EQ(api.count("start 7"), 1);
    EXPECT_EQ(turns, 2);
    // Still just the first message: the good capture shows none.
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(CaptureLoopTest, EachTurnPreparesQueuesWaitsReleasesAnalysesThenPumps)
{
    queueBlocks(2);
    closeAtTurn(2);
    // The close handler is copied into the lambda before onPump is replaced, so calling it still
    // closes at turn 2.
    onPump = [this, close = onPump](int turn) {
        // The block was drawn and tested before the pump.
        EXPECT_EQ(surface.clears, turn);
        close(turn);
    };
    loop.Start_Click();

    // Open and start come once; each block costs five layer calls plus the pump; after Close only
    // reset and close follow, with no further prepare.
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
    // Every prepare sees zeroed flags, and every add has 512 samples × 2 bytes = 1024 bytes.
    EXPECT_EQ(api.flagsAtPrepare, std::vector<DWORD>(5, 0u));
    EXPECT_EQ(api.lengthsAtAdd, std::vector<DWORD>(5, 1024u));
}

TEST_F(CaptureLoopTest, OnlyTheFirstHalfOfInDataIsEverWritten)
{
    // Blocks hold 500, 501, … 539, so a block left over from an earlier turn would show.
    queueBlocks(40, 500);
    closeAtTurn(40);
    onPump = [this, close = onPump](int turn) {
        const SampleBlock& in = loop.inData();
        // Turns count from 1, so turn n must show the n-th block's value 500 + n − 1.
        const auto value = static_cast<std::int16_t>(500 + turn - 1);
        EXPECT_TRUE(std::all_of(in.begin(), in.begin() + BlockSamples, [&](auto s) { return s == value; }))
            << "turn " << turn;
        // The rest of inData beyond one block must stay zero on every turn.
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
    // Only whole blocks are queued; a tail shorter than 512 samples is dropped.
    for (std::size_t at = 0; at + BlockSamples <= sound.size(); at += BlockSamples) {
        api.blocks.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                sound.begin() + static_cast<std::ptrdiff_t>(at + BlockSamples));
    }
    const int blocks = static_cast<int>(api.blocks.size());
    closeAtTurn(blocks);
    int mostPixels = 0;
    // The largest lit-pixel count over all turns is kept, since every block clears the surface
    // first.
    onPump = [&, close = onPump](int turn) {
        mostPixels = std::max(mostPixels, surface.pixelsSet());
        close(turn);
    };
    loop.Start_Click();
    // The decoded keys follow a leading space, in the order they were played.
    EXPECT_EQ(text.value, " 159#");
    EXPECT_EQ(surface.clears, blocks);
    EXPECT_GT(mostPixels, 0);  // the tones' bars showed
}

// One way capture ends without Close: what the waits return once the queued blocks run out, and
// the message expected.
struct EndCase {
    const char* what;
    WaitResult wait;
    std::string message;
};

// Names each case by its label in the test output.
void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.what;
}

class CaptureEnds : public CaptureLoopTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CaptureEnds, CleanlyWithTheMessageAndTheTextKept)
{
    // After the three queued blocks, every wait returns this result.
    api.afterBlocks = GetParam().wait;
    // The DeviceFailed message carries this reason after its prefix.
    api.failureReason = "the device was unplugged";
    text.value = " 12";
    queueBlocks(3);
    // Checked when the message is shown, so teardown must come before the message box.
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
    // The closed handle stays in waveIn after the end.
    EXPECT_EQ(loop.waveIn(), 7u);  // never set back to 0

    // Start works again, with a fresh open and a first block that may be slow.
    queueBlocks(1);
    // 3000 ms is over BlockTimeout but under FirstBlockTimeout, so the block only passes if it is
    // treated as a first block again.
    api.delays = {std::chrono::milliseconds(3000)};
    // turns kept counting from the first capture, so its fourth turn is this capture's first
    // block.
    closeAtTurn(turns + 1);
    loop.Start_Click();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(api.openedDevices.size(), 2u);
    EXPECT_EQ(loop.waveIn(), 8u);
    EXPECT_EQ(api.count("start 8"), 1);
    EXPECT_EQ(turns, 4);
}

// The TimedOut text names 2 seconds, the BlockTimeout; the failure text ends with the layer's
// reason.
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
    // Each delay applies to the block at that position in turn.
    api.delays = GetParam().delays;
    queueBlocks(4);
    closeAtTurn(4);
    loop.Start_Click();

    EXPECT_EQ(turns, GetParam().turns);
    if (GetParam().message.empty()) {
        // The streamed front() is only evaluated when the expectation fails, that is when a
        // message exists.
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
    } else {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, GetParam().message);
        // Ending by timeout still closes the device exactly once.
        EXPECT_EQ(api.count("close"), 1);
    }
    EXPECT_FALSE(loop.capturing());
}

// 9900 ms is within the 10 s first-block timeout and 11000 ms is not, so no block is analysed; a
// second block at 3000 ms exceeds the 2 s timeout after one turn, while a third at 1900 ms stays
// within it.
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

}  // namespace
}  // namespace tonehark::testing
