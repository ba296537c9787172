#pragma once

// The capture loop on a scripted input layer, with a device list, a drawing
// surface, a text and message boxes that take down what happens to them, and
// an event pump that counts its steps.

#include "capture/CaptureLoop.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/ScriptedWaveIn.h"
#include "tests/support/StringText.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tonehark::testing {

using Message = RecordedMessages::Message;

// A block of 512 samples whose every value is `value`.
inline std::vector<std::int16_t> Flat(std::int16_t value)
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

}  // namespace tonehark::testing
