// Start pressed again while the device opens or capture runs: with another
// entry selected, capture goes on from that entry's device; with the entry
// of the device in hand, or none, nothing changes but the list, which shows
// the device in hand again.

#include "tests/capture/CaptureLoopFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

// When the presses come.
enum class During { AfterABlock, WhileABlockIsAwaited, WhileOpening };

constexpr int Typed = -1;  // the user typed into the list's text field

struct SwitchCase {
    const char* what;
    During during;
    std::vector<int> presses;  // the entry selected (or Typed) at each press of Start, in one event-pump step
    bool failingOpen;          // the next open fails
    std::vector<UINT> opened;  // the devices opened, in order
    std::vector<Message> shown;
    int selected;              // the entry selected at the end
    int turns;                 // blocks analysed
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.what;
}

const Message OpenFailed{"Wave input device didn't open!!", "Woops", MessageIcon::Exclamation};

class CaptureSwitch : public CaptureLoopTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // The presses, as the window's handlers make them.
    void press()
    {
        for (const int entry : GetParam().presses) {
            if (entry == Typed) {
                box.typeText();
            } else {
                box.select(entry);
            }
            loop.Start_Click();
        }
        if (GetParam().failingOpen) {
            api.failingOpens = 1;
        }
    }
};

TEST_P(CaptureSwitch, GoesOnFromTheDeviceOfTheEntrySelected)
{
    const SwitchCase& c = GetParam();
    queueBlocks(6);
    text.value = " 12";
    switch (c.during) {
    case During::AfterABlock:
        onPump = [this](int turn) {
            if (turn == 2) {
                press();
            }
        };
        break;
    case During::WhileABlockIsAwaited:
        api.delays = {std::chrono::milliseconds(0), std::chrono::milliseconds(500)};
        onWaitPump = [this](int pump) {
            if (pump == 2) {
                press();
            }
        };
        break;
    case During::WhileOpening:
        api.openDelay = std::chrono::milliseconds(500);
        onOpenPump = [this](int pump) {
            if (pump == 2) {
                press();
            }
        };
        break;
    }
    // Close after the fourth block, whichever device it came from.
    onPump = [this, first = onPump](int turn) {
        if (first) {
            first(turn);
        }
        if (turn == 4) {
            loop.CloseDevice();
            loop.requestEnd();
        }
    };
    loop.Start_Click();

    EXPECT_EQ(api.openedDevices, c.opened);
    EXPECT_EQ(messages.shown, c.shown);
    EXPECT_EQ(box.selected, c.selected);
    EXPECT_EQ(turns, c.turns);
    EXPECT_EQ(text.value, " 12") << "the text is kept";
    EXPECT_FALSE(loop.capturing());
    EXPECT_FALSE(loop.opening());
    EXPECT_FALSE(api.openHandle.has_value()) << "a device is left open";
    // Each device was let go before the next was opened.
    int open = 0;
    for (const std::string& call : api.calls) {
        if (call.rfind("open ", 0) == 0 && call.find("-> 0") == std::string::npos &&
            call.find("given up") == std::string::npos) {
            EXPECT_EQ(open++, 0) << call;
        }
        if (call.rfind("close ", 0) == 0 && call != "close 0") {
            open = 0;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, CaptureSwitch,
    ::testing::Values(
        SwitchCase{"TheEntryInHand", During::AfterABlock, {0}, false, {0}, {}, 0, 4},
        SwitchCase{"AnotherEntry", During::AfterABlock, {1}, false, {0, 2}, {}, 1, 4},
        SwitchCase{"TypedText", During::AfterABlock, {Typed}, false, {0}, {}, 0, 4},
        SwitchCase{"AnotherEntryThenBackToTheOneInHand", During::AfterABlock, {1, 0}, false, {0}, {}, 0, 4},
        SwitchCase{"AnotherEntryThatDoesNotOpen", During::AfterABlock, {1}, true, {0, 2}, {OpenFailed}, 1, 2},
        SwitchCase{"AnotherEntryWhileABlockIsAwaited", During::WhileABlockIsAwaited, {1}, false, {0, 2}, {}, 1, 4},
        SwitchCase{"TheEntryInHandWhileABlockIsAwaited", During::WhileABlockIsAwaited, {0}, false, {0}, {}, 0, 4},
        SwitchCase{"AnotherEntryWhileOpening", During::WhileOpening, {1}, false, {0, 2}, {}, 1, 4},
        SwitchCase{"TypedTextWhileOpening", During::WhileOpening, {Typed}, false, {0}, {}, 0, 4}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CaptureLoopTest, SwitchingReleasesTheDeviceBetweenBlocksAndStartsTheOtherAfresh)
{
    queueBlocks(4);
    onPump = [this](int turn) {
        if (turn == 2) {
            box.select(1);
            loop.Start_Click();
            // The other device's first block takes longer than a block may
            // once blocks flow, as a first block may.
            api.delays = {std::chrono::milliseconds(3000)};
        }
        if (turn == 3) {
            loop.CloseDevice();
            loop.requestEnd();
        }
    };
    loop.Start_Click();

    const std::vector<std::string> expected{
        "open 0 -> 7", "start 7", "prepare 7", "add 7", "wait 7", "unprepare 7", "pump",
        "prepare 7", "add 7", "wait 7", "unprepare 7", "pump", "reset 7", "close 7",
        "open 2 -> 8", "start 8", "prepare 8", "add 8", "unprepare 8", "pump", "reset 8", "close 8",
    };
    // The waits for the slow block, and the events between them, left out.
    EXPECT_EQ(api.count("wait 8"), 3000 / CaptureLoop::PumpInterval.count());
    std::vector<std::string> calls;
    std::copy_if(api.calls.begin(), api.calls.end(), std::back_inserter(calls),
                 [](const std::string& call) { return call != "wait 8" && call != "pump while waiting"; });
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CaptureLoopTest, TheListShowsTheDeviceThatTheMapperOpened)
{
    api.mapperDevice = 2;
    box.typeText();
    queueBlocks(3);
    onPump = [this](int turn) {
        if (turn == 1) {
            // The list shows the device captured from, and Start with it
            // selected changes nothing.
            EXPECT_EQ(box.selectedDevice(), 2u);
            loop.Start_Click();
        }
        if (turn == 2) {
            loop.CloseDevice();
            loop.requestEnd();
        }
    };
    loop.Start_Click();
    EXPECT_EQ(api.openedDevices, std::vector<UINT>{WAVE_MAPPER});
    EXPECT_EQ(box.selected, 1);
    EXPECT_EQ(turns, 2);
}

}  // namespace
}  // namespace tonehark::testing
