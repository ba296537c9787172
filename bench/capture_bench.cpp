// Packet captures decoded as users decode them, whole process, held to one
// core:
// - the speed of a capture beside the same sound from a WAV file: half an
//   hour of a call (keys now and then in line noise, G.711 µ-law in 20 ms
//   packets), the WAV holding the very samples the packets carry; rounds
//   alternate, the medians are compared (the goal: the capture within 1.5
//   times the WAV's CPU time);
// - memory over captures of 100 calls at once (each 3 minutes, others
//   taking their places), of 100 MB and of 1 GB: the peak resident memory
//   of both, which stays the same when memory follows the calls that are
//   live rather than the packets.
// The captures are written once into the build folder and kept there.

#include "bench/CaptureFiles.h"
#include "bench/ProcessRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tonehark::bench;

const fs::path Folder = TONEHARK_CAPTURE_BENCH_FOLDER;
constexpr double CallSeconds = 1800;
constexpr std::int64_t PacketBytes = 16 + 14 + 20 + 8 + 12 + 160;

// The half hour of a call, as a WAV and as a capture; an error, or empty.
std::string HalfHour()
{
    static const std::string error = [] {
        fs::create_directories(Folder);
        if (fs::exists(Folder / "call.pcap") && fs::exists(Folder / "call.wav")) return std::string();
        const CallSound sound = MakeCallSound(Folder, CallSeconds, Folder / "call.wav");
        if (!sound.error.empty()) return sound.error;
        return WriteCalls(Folder / "call.pcap", sound.ulaw, 1, CallSeconds,
                          static_cast<std::int64_t>(CallSeconds * 50) * PacketBytes);
    }();
    return error;
}

// 100 calls at once, until the capture holds `bytes`.
std::string Calls(const std::string& name, std::int64_t bytes)
{
    if (const std::string error = HalfHour(); !error.empty()) return error;
    if (fs::exists(Folder / name)) return {};
    const CallSound sound = MakeCallSound(Folder, 60, Folder / "sound.wav");
    if (!sound.error.empty()) return sound.error;
    return WriteCalls(Folder / name, sound.ulaw, 100, 180, bytes);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CaptureBesideWav(benchmark::State& state)
{
    if (const std::string error = HalfHour(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> capture;
    std::vector<double> wav;
    std::string captureKeys;
    std::string wavKeys;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const ProcessRun a = RunProcess({TONEHARK_PROGRAM, "-d", (Folder / "call.pcap").string()});
            const ProcessRun b = RunProcess({TONEHARK_PROGRAM, "-d", (Folder / "call.wav").string()});
            capture.push_back(a.cpuSeconds);
            wav.push_back(b.cpuSeconds);
            captureKeys = a.out.substr(a.out.find(": ") + 2);
            wavKeys = b.out;
        }
    }
    if (captureKeys != wavKeys) {
        state.SkipWithError(("the keys differ: " + captureKeys + " / " + wavKeys).c_str());
        return;
    }
    state.counters["capture_x_realtime"] = CallSeconds / Median(capture);
    state.counters["wav_x_realtime"] = CallSeconds / Median(wav);
    state.counters["capture_over_wav"] = Median(capture) / Median(wav);
    state.counters["keys"] = static_cast<double>(wavKeys.size() - 1);
}
BENCHMARK(BM_CaptureBesideWav)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CaptureMemory(benchmark::State& state, const std::string& name, std::int64_t bytes)
{
    if (const std::string error = Calls(name, bytes); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    ProcessRun run;
    for (auto _ : state) {
        run = RunProcess({TONEHARK_PROGRAM, "-d", "--json", (Folder / name).string()});
    }
    if (!run.exited || run.status > 1) {
        state.SkipWithError("the capture was not decoded");
        return;
    }
    const double audio = static_cast<double>(bytes / PacketBytes) * 0.02;
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["audio_x_realtime"] = audio / run.cpuSeconds;
    state.counters["streams"] = static_cast<double>(std::count(run.out.begin(), run.out.end(), '\n'));
}
BENCHMARK_CAPTURE(BM_CaptureMemory, 100MB_100calls, "calls-100MB.pcap", std::int64_t{100} << 20)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureMemory, 1GB_100calls, "calls-1GB.pcap", std::int64_t{1} << 30)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
