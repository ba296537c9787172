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
// BM_ListenOverPlainCapture: the program listening without a window (the
// built `tonehark --listen`, a process of its own) against the floor of
// capturing, a plain ALSA capture loop reading the same input with the same
// period and doing nothing with it, in alternating rounds; each is measured
// for 20 seconds from 3 seconds after its first key or block on (so that
// starting up is not counted). listen_over_plain is the median of the
// rounds' ratios; NAME:THREAD:cpu_percent the medians thread by thread.

#include "bench/KeySound.h"
#include "bench/PlainCapture.h"
#include "bench/Rounds.h"
#include "bench/ThreadUsage.h"
#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/RunProgram.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/CpuTime.h"
#include "tests/support/StringText.h"
#include "tests/support/VirtualInput.h"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tonehark;
using namespace tonehark::testing;

constexpr auto CaptureTime = std::chrono::seconds(20);
constexpr auto SettleTime = std::chrono::seconds(3);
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

// The processor time of all threads of the process `pid` (0: this one) from
// now until `wait` returns, and the wall time.
template <typename Wait>
void MeasureWhile(CaptureRound& round, int pid, Wait wait)
{
    round.firstBlock = bench::TakeThreadSnapshot(pid);
    const auto wallStart = std::chrono::steady_clock::now();
    wait();
    round.lastBlock = bench::TakeThreadSnapshot(pid);
    round.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    for (const auto& [id, now] : round.lastBlock) {
        const auto then = round.firstBlock.find(id);
        round.cpuSeconds += now.cpuSeconds - (then == round.firstBlock.end() ? 0.0 : then->second.cpuSeconds);
    }
}

CaptureRound RunPlainCapture(VirtualInput::Rendering rendering)
{
    CaptureRound round;
    VirtualInput input(rendering);
    if (!input.ok()) {
        round.error = input.error();
        return round;
    }
    input.play(bench::KeySound(SettleTime + CaptureTime + std::chrono::seconds(5)));
    bench::PlainCapture capture(input.pcmName());
    if (!capture.error().empty()) {
        round.error = capture.error();
        return round;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture.blocks() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (capture.blocks() == 0) {
        round.error = "no sound arrived";
        return round;
    }
    std::this_thread::sleep_for(SettleTime);
    const long blocksBefore = capture.blocks();
    MeasureWhile(round, 0, [] { std::this_thread::sleep_for(CaptureTime); });
    round.blocks = capture.blocks() - blocksBefore;
    return round;
}

// The built program, `tonehark --listen` on the virtual input, writing each
// key as it is heard.
CaptureRound RunListen(VirtualInput::Rendering rendering)
{
    CaptureRound round;
    VirtualInput input(rendering);
    if (!input.ok()) {
        round.error = input.error();
        return round;
    }
    input.play(bench::KeySound(SettleTime + CaptureTime + std::chrono::seconds(15)));
    ProgramProcess program(TONEHARK_PROGRAM, {"--listen", "--device", input.deviceName()});
    if (!program.error().empty()) {
        round.error = program.error();
        return round;
    }
    const auto anyKey = [](const ProgramRun& run) { return !run.out.empty(); };
    if (!program.readUntil(anyKey, std::chrono::seconds(15))) {
        round.error = "no key came: " + program.run().err;
        return round;
    }
    program.readUntil({}, SettleTime);
    const std::size_t keysBefore = program.run().out.size();
    MeasureWhile(round, program.pid(), [&] { program.readUntil({}, CaptureTime); });
    round.keys = static_cast<long>(program.run().out.size() - keysBefore);
    program.signal(SIGTERM);
    const ProgramRun run = program.finish(std::chrono::seconds(10));
    if (run.status != 0) {
        round.error = "tonehark --listen ended with " + std::to_string(run.status) + ": " + run.err;
    }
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

void BM_ListenOverPlainCapture(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> listen;
        std::vector<double> plain;
        std::vector<double> ratios;
        // Thread by thread, "listen:NAME" and "plain:NAME".
        std::map<std::string, std::vector<double>> threads;
        double seconds = 0;
        double keys = 0;
        for (int index = 0; index < PlainRounds; ++index) {
            const CaptureRound listenRound = RunListen(RenderingOf(state));
            const CaptureRound plainRound = RunPlainCapture(RenderingOf(state));
            for (const CaptureRound* round : {&listenRound, &plainRound}) {
                if (!round->error.empty()) {
                    state.SkipWithError(round->error.c_str());
                    return;
                }
            }
            seconds += listenRound.wall + plainRound.wall;
            keys += static_cast<double>(listenRound.keys);
            listen.push_back(listenRound.cpuPercent());
            plain.push_back(plainRound.cpuPercent());
            ratios.push_back(listenRound.cpuPercent() / plainRound.cpuPercent());
            for (const auto& [side, round] : {std::pair{"listen:", &listenRound}, std::pair{"plain:", &plainRound}}) {
                for (const auto& [name, usage] : bench::UsageBetween(round->firstBlock, round->lastBlock, round->wall)) {
                    threads[side + name].push_back(usage.cpuPercent);
                }
            }
        }
        for (const auto& [name, percents] : threads) {
            state.counters[name + ":cpu_percent"] = bench::Median(percents);
        }
        state.SetIterationTime(seconds);
        state.counters["listen_cpu_percent"] = bench::Median(listen);
        state.counters["plain_cpu_percent"] = bench::Median(plain);
        state.counters["listen_keys_per_round"] = keys / PlainRounds;
        bench::SetRatioCounters(state, "listen_over_plain", ratios);
    }
}
BENCHMARK(BM_ListenOverPlainCapture)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
