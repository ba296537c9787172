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
//
// BM_CaptureLoopOverPlainCapture: the capture loop against the floor of
// capturing, a plain ALSA capture loop reading the same input with the same
// period and doing nothing with it, in alternating rounds of 20 seconds each;
// loop_over_plain is the median of the rounds' ratios.

#include "bench/KeySound.h"
#include "bench/PlainCapture.h"
#include "bench/Rounds.h"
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
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tonehark;
using namespace tonehark::testing;

constexpr auto CaptureTime = std::chrono::seconds(20);
constexpr int PlainRounds = 3;

struct CaptureRound {
    std::string error;  // empty when the round ran
    double wall = 0;
    double cpuSeconds = 0;  // the whole process
    long blocks = 0;
    long keys = 0;
    // From the first block to the last (the capture loop only).
    bench::ThreadSnapshot firstBlock;
    bench::ThreadSnapshot lastBlock;
    double measured = 0;

    double cpuPercent() const { return 100.0 * cpuSeconds / wall; }
};

VirtualInput::Rendering RenderingOf(const benchmark::State& state)
{
    return state.range(0) != 0 ? VirtualInput::Rendering::ShortBlocks : VirtualInput::Rendering::AsTheServerLikes;
}

CaptureRound RunCaptureLoop(VirtualInput::Rendering rendering)
{
    CaptureRound round;
    VirtualInput input(rendering);
    if (!input.ok()) {
        round.error = input.error();
        return round;
    }
    AlsaWaveIn api;
    ListDeviceBox box;
    RecordedMessages messages;
    StringText text;
    MemorySurface surface;
    if (!InitDevices(api, box, messages)) {
        round.error = "no input device";
        return round;
    }
    if (!box.selectNamed(input.deviceName())) {
        round.error = "the virtual input is not listed";
        return round;
    }

    CaptureLoop* running = nullptr;
    std::chrono::steady_clock::time_point end;
    std::chrono::steady_clock::time_point firstBlockAt;
    std::chrono::steady_clock::time_point lastBlockAt;
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               // The loop handles events after each block and
                               // while one is awaited: blocks count as drawn.
                               const auto now = std::chrono::steady_clock::now();
                               round.blocks = surface.clears;
                               if (round.blocks > 0 && firstBlockAt == std::chrono::steady_clock::time_point{}) {
                                   round.firstBlock = bench::TakeThreadSnapshot();
                                   firstBlockAt = now;
                               }
                               if (now >= end) {
                                   round.lastBlock = bench::TakeThreadSnapshot();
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
    round.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    round.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!messages.shown.empty())
        round.error = messages.shown.front().text;
    round.keys = static_cast<long>(text.value.size()) - 1;
    round.measured = std::chrono::duration<double>(lastBlockAt - firstBlockAt).count();
    return round;
}

CaptureRound RunPlainCapture(VirtualInput::Rendering rendering)
{
    CaptureRound round;
    VirtualInput input(rendering);
    if (!input.ok()) {
        round.error = input.error();
        return round;
    }
    input.play(bench::KeySound(CaptureTime + std::chrono::seconds(2)));
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    {
        bench::PlainCapture capture(input.pcmName());
        if (!capture.error().empty()) {
            round.error = capture.error();
            return round;
        }
        std::this_thread::sleep_for(CaptureTime);
        round.blocks = capture.blocks();
    }
    round.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    round.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (round.blocks == 0)
        round.error = "no sound arrived";
    return round;
}

void BM_CaptureLoopCpu(benchmark::State& state)
{
    for (auto _ : state) {
        const CaptureRound round = RunCaptureLoop(RenderingOf(state));
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            return;
        }
        state.SetIterationTime(round.wall);
        state.counters["cpu_percent_of_one_core"] = round.cpuPercent();
        state.counters["blocks_per_second"] = static_cast<double>(round.blocks) / round.wall;
        state.counters["keys_decoded"] = static_cast<double>(round.keys);
        double wakeups = 0;
        for (const auto& [name, usage] : bench::UsageBetween(round.firstBlock, round.lastBlock, round.measured)) {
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

void BM_CaptureLoopOverPlainCapture(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> loop;
        std::vector<double> plain;
        std::vector<double> ratios;
        double seconds = 0;
        for (int index = 0; index < PlainRounds; ++index) {
            const CaptureRound loopRound = RunCaptureLoop(RenderingOf(state));
            const CaptureRound plainRound = RunPlainCapture(RenderingOf(state));
            for (const CaptureRound* round : {&loopRound, &plainRound}) {
                if (!round->error.empty()) {
                    state.SkipWithError(round->error.c_str());
                    return;
                }
            }
            seconds += loopRound.wall + plainRound.wall;
            loop.push_back(loopRound.cpuPercent());
            plain.push_back(plainRound.cpuPercent());
            ratios.push_back(loopRound.cpuPercent() / plainRound.cpuPercent());
        }
        state.SetIterationTime(seconds);
        state.counters["loop_cpu_percent"] = bench::Median(loop);
        state.counters["plain_cpu_percent"] = bench::Median(plain);
        bench::SetRatioCounters(state, "loop_over_plain", ratios);
    }
}
BENCHMARK(BM_CaptureLoopOverPlainCapture)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
