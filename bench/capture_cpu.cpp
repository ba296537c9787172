// CPU time of the whole process while the capture loop runs for 20 seconds on
// a live input paced in real time (a private sound server plays DTMF keys into
// a virtual input), with the transform, the key tests and the drawing of the
// bars into an in-memory picture. Reported as a percentage of one core.

#include "capture/AlsaWaveIn.h"
#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"
#include "tests/support/VirtualInput.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

namespace {

using namespace tonehark;
using namespace tonehark::testing;

constexpr auto CaptureTime = std::chrono::seconds(20);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keys for a little longer than the capture: all sixteen, again and again.
std::vector<std::int16_t> KeySound()
{
    std::vector<std::int16_t> sound;
    DtmfOptions options;
    options.noiseDbfs = -50;
    for (unsigned round = 0; sound.size() < (CaptureTime.count() + 2) * SampleRate; ++round) {
        options.seed = round + 1;
        const auto keys = GenerateDtmf(ShuffledKeys(round + 1), options);
        sound.insert(sound.end(), keys.begin(), keys.end());
    }
    return sound;
}

void BM_CaptureLoopCpu(benchmark::State& state)
{
    for (auto _ : state) {
        VirtualInput input;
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
        CaptureLoop loop(api, {box, surface, text, messages, [&] {
                                   ++blocks;
                                   if (std::chrono::steady_clock::now() >= end) {
                                       running->CloseDevice();
                                       running->requestEnd();
                                   }
                               }});
        running = &loop;
        PrepareForCapture(loop);

        input.play(KeySound());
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
    }
}
BENCHMARK(BM_CaptureLoopCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
