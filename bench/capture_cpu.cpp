// CPU time of the whole process while the capture loop runs for 20 seconds on
// a live input paced in real time (a private sound server plays DTMF keys into
// a virtual input), with the transform, the key tests and the drawing of the
// bars into an in-memory picture. Reported as a percentage of one core, and,
// from the first block to the last, thread by thread with the wake-ups a
// second ("main" runs the loop; "tonehark-input" reads the device;
// "threaded-ml" is the sound server client's).
//
// The server sends the sound as its sink renders it. With sink_short_blocks:0
// the sink renders as our input asks (as a desktop's server does while no
// other program asks for less); with sink_short_blocks:1 another recorder
// keeps it rendering every 20 ms or so, as the tests' virtual input does, and
// the server's client then wakes that often whatever we ask.

#include "bench/KeySound.h"
#include "bench/ThreadUsage.h"
#include "capture/AlsaWaveIn.h"
#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/CpuTime.h"
#include "tests/support/StringText.h"
#include "tests/support/VirtualInput.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tonehark;
using namespace tonehark::testing;

constexpr auto CaptureTime = std::chrono::seconds(20);

void BM_CaptureLoopCpu(benchmark::State& state)
{
    for (auto _ : state) {
        VirtualInput input(state.range(0) != 0 ? VirtualInput::Rendering::ShortBlocks
                                               : VirtualInput::Rendering::AsTheServerLikes);
        if (!input.ok()) {
            state.SkipWithError(input.error().c_str());
            return;
        }
        AlsaWaveIn api;
        ListDeviceBox box;
        RecordedMessages messages;
        StringText text;
        MemorySurface surface;
        if (!InitDevices(api, box, messages)) {
            state.SkipWithError("no input device");
            return;
        }
        if (!box.selectNamed(input.deviceName())) {
            state.SkipWithError("the virtual input is not listed");
            return;
        }

        CaptureLoop* running = nullptr;
        std::chrono::steady_clock::time_point end;
        long blocks = 0;
        bench::ThreadSnapshot firstBlock;
        bench::ThreadSnapshot lastBlock;
        std::chrono::steady_clock::time_point firstBlockAt;
        std::chrono::steady_clock::time_point lastBlockAt;
        CaptureLoop loop(api, {box, surface, text, messages, [&] {
                                   // The loop handles events after each block and
                                   // while one is awaited: blocks count as drawn.
                                   const auto now = std::chrono::steady_clock::now();
                                   blocks = surface.clears;
                                   if (blocks > 0 && firstBlockAt == std::chrono::steady_clock::time_point{}) {
                                       firstBlock = bench::TakeThreadSnapshot();
                                       firstBlockAt = now;
                                   }
                                   if (now >= end) {
                                       lastBlock = bench::TakeThreadSnapshot();
                                       lastBlockAt = now;
                                       running->CloseDevice();
                                       running->requestEnd();
                                   }
                               }});
        running = &loop;
        PrepareForCapture(loop);

        input.play(bench::KeySound(CaptureTime + std::chrono::seconds(2)));
        const auto wallStart = std::chrono::steady_clock::now();
        end = wallStart + CaptureTime;
        const double cpuStart = ProcessCpuSeconds();
        loop.Start_Click();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        if (!messages.shown.empty()) {
            state.SkipWithError(messages.shown.front().text.c_str());
            return;
        }
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["blocks_per_second"] = static_cast<double>(blocks) / wall;
        state.counters["keys_decoded"] = static_cast<double>(text.value.size() - 1);
        const double measured = std::chrono::duration<double>(lastBlockAt - firstBlockAt).count();
        double wakeups = 0;
        for (const auto& [name, usage] : bench::UsageBetween(firstBlock, lastBlock, measured)) {
            state.counters[name + ":cpu_percent"] = usage.cpuPercent;
            state.counters[name + ":wakeups_per_second"] = usage.wakeupsPerSecond;
            wakeups += usage.wakeupsPerSecond;
        }
        state.counters["wakeups_per_second"] = wakeups;
    }
}
BENCHMARK(BM_CaptureLoopCpu)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
