// The decode mode as users run it, whole process, held to one core: an hour
// of call audio (8 kHz speech with a ten-key sequence once a minute), an
// hour of keys back to back, an hour of stereo WAV at 8, 22.05 and 44.1 kHz,
// a one-second recording (what a process costs), and an archive of short
// calls decoded with GNU parallel. The recordings are written once into the
// build folder and kept there.
//
// Reported: how many times faster than real time each hour is decoded (by
// CPU time, user and system, and by wall time) beside the figure of the
// previous run of this benchmark on this build folder, the peak resident
// memory, the CPU time of the one-second recording (median of 20 runs)
// beside a minimal decoder's, and the archive's calls per second.

#include "bench/DecodeHours.h"
#include "bench/ProcessRun.h"
#include "tones/ToneGenerator.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tonehark;
using namespace tonehark::bench;

const fs::path Folder = TONEHARK_DECODE_BENCH_FOLDER;
const fs::path History = Folder / "last-figures.tsv";

// The figures of the previous run, by benchmark, and those of this one.
std::map<std::string, double>& Previous()
{
    static std::map<std::string, double> figures = [] {
        std::map<std::string, double> read;
        std::ifstream in(History);
        std::string name;
        double value = 0;
        while (std::getline(in, name, '\t') && in >> value) {
            read[name] = value;
            in.ignore(1);
        }
        return read;
    }();
    return figures;
}

void Remember(const std::string& name, double value)
{
    static std::map<std::string, double> now;
    now[name] = value;
    std::map<std::string, double> all = Previous();
    for (const auto& [key, figure] : now) {
        all[key] = figure;
    }
    std::ofstream out(History);
    for (const auto& [key, figure] : all) {
        out << key << '\t' << figure << '\n';
    }
}

const SpeechCache& Speech()
{
    static const SpeechCache cache(TONEHARK_SPEECH_CACHE);
    return cache;
}

// Times the program on a recording whose keys it must print exactly.
void TimeHour(benchmark::State& state, const std::string& name, const BenchRecording& recording,
              std::vector<std::string> options)
{
    if (!recording.error.empty()) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    std::vector<std::string> args{TONEHARK_PROGRAM, "--decode"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(recording.path.string());
    double wall = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        const ProcessRun run = RunProcess(args);
        if (run.status != 0 || run.out != recording.keys + "\n") {
            state.SkipWithError("the program did not decode the recording's keys exactly");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        wall += run.wallSeconds;
        cpu += run.cpuSeconds;
        peak = std::max(peak, run.peakMegabytes);
    }
    const double runs = static_cast<double>(state.iterations());
    const double realTimeCpu = recording.seconds / (cpu / runs);
    state.counters["x_realtime_cpu"] = realTimeCpu;
    state.counters["x_realtime_wall"] = recording.seconds / (wall / runs);
    state.counters["x_realtime_cpu_before"] = Previous().count(name) ? Previous()[name] : 0;
    state.counters["peak_rss_MB"] = peak;
    Remember(name, realTimeCpu);
}

void BM_CallAudioHour(benchmark::State& state)
{
    static const BenchRecording hour = CallAudioHour(Folder, Speech());
    TimeHour(state, "call audio hour", hour, {});
}
BENCHMARK(BM_CallAudioHour)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same hour as headerless samples, as a demodulator or sox writes them.
void BM_CallAudioHourRaw(benchmark::State& state)
{
    static const BenchRecording raw = [] {
        BenchRecording hour = CallAudioHour(Folder, Speech());
        hour.path.replace_extension(".raw");
        if (hour.error.empty() && !fs::exists(hour.path)) {
            SF_INFO info{};
            SNDFILE* in = sf_open((Folder / "call-audio-hour.wav").c_str(), SFM_READ, &info);
            std::ofstream out(hour.path, std::ios::binary);
            std::vector<short> buffer(65536);
            for (sf_count_t got; in != nullptr && (got = sf_read_short(in, buffer.data(), 65536)) > 0;) {
                out.write(reinterpret_cast<const char*>(buffer.data()), got * 2);
            }
            if (in != nullptr) {
                sf_close(in);
            }
        }
        return hour;
    }();
    TimeHour(state, "call audio hour, raw", raw, {"--raw", "--rate", "8000"});
}
BENCHMARK(BM_CallAudioHourRaw)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DenseKeysHour(benchmark::State& state)
{
    static const BenchRecording hour = DenseKeysHour(Folder);
    TimeHour(state, "dense keys hour", hour, {});
}
BENCHMARK(BM_DenseKeysHour)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One hour: the sixteen keys, then silence with a little noise, every ten
// seconds, the same on both channels.
BenchRecording StereoHour(int rate)
{
    BenchRecording hour{Folder / ("stereo-hour-" + std::to_string(rate) + ".wav"), 3600, "", ""};
    const std::string keys = "0123456789*#ABCD";
    for (int i = 0; i < 360; ++i) {
        hour.keys += keys;
    }
    if (fs::exists(hour.path)) {
        return hour;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(hour.path.c_str(), SFM_WRITE, &info);
    DtmfOptions options;
    options.sampleRate = rate;
    options.noiseDbfs = -60;
    std::vector<std::int16_t> mono = GenerateDtmf(keys, options);
    mono.resize(static_cast<std::size_t>(10 * rate), 0);
    std::vector<std::int16_t> frames;
    for (const std::int16_t sample : mono) {
        frames.insert(frames.end(), {sample, sample});
    }
    bool ok = file != nullptr;
    for (int round = 0; round < 360 && ok; ++round) {
        ok = sf_writef_short(file, frames.data(), static_cast<sf_count_t>(mono.size())) ==
             static_cast<sf_count_t>(mono.size());
    }
    if (file != nullptr) {
        sf_close(file);
    }
    if (!ok) {
        hour.error = "cannot write " + hour.path.string();
        fs::remove(hour.path);
    }
    return hour;
}

void BM_StereoHour(benchmark::State& state)
{
    const BenchRecording hour = StereoHour(static_cast<int>(state.range(0)));
    TimeHour(state, "stereo hour " + std::to_string(state.range(0)), hour, {});
}
BENCHMARK(BM_StereoHour)->Arg(8000)->Arg(22050)->Arg(44100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// What one short recording costs the whole process: the median CPU time of
// 20 runs, beside that of a minimal decoder (a process that reads the same
// samples without a header and runs eight Goertzel filters on them).
void BM_OneSecondRecording(benchmark::State& state)
{
    const fs::path wav = Folder / "one-second.wav";
    const fs::path raw = Folder / "one-second.raw";
    DtmfOptions tones;
    tones.sampleRate = 8000;
    std::vector<std::int16_t> samples = GenerateDtmf("5", tones);
    samples.resize(8000, 0);
    SF_INFO info{8000, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
    if (SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info)) {
        sf_write_short(file, samples.data(), 8000);
        sf_close(file);
    }
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()), 16000);

    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> ours;
    std::vector<double> floor;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const ProcessRun run = RunProcess({TONEHARK_PROGRAM, "-d", wav.string()});
            if (run.status != 0 || run.out != "5\n") {
                state.SkipWithError("the program did not decode the recording's key");
                return;
            }
            ours.push_back(run.cpuSeconds);
            floor.push_back(RunProcess({TONEHARK_FLOOR_DECODER, raw.string()}).cpuSeconds);
        }
        state.SetIterationTime(median(ours));
    }
    state.counters["cpu_ms"] = 1000 * median(ours);
    state.counters["cpu_ms_before"] = Previous().count("one second") ? Previous()["one second"] : 0;
    state.counters["minimal_decoder_cpu_ms"] = 1000 * median(floor);
    state.counters["x_minimal_decoder"] = median(ours) / median(floor);
    Remember("one second", 1000 * median(ours));
}
BENCHMARK(BM_OneSecondRecording)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An archive of 200 calls of 10 s, one `tonehark --decode` a call, with GNU
// parallel running one job at a time or two (this machine's cores).
void BM_ArchiveCallsPerSecond(benchmark::State& state)
{
    static const std::vector<BenchRecording> calls = ShortCalls(Folder / "archive", Speech(), 200, 10);
    if (!calls.front().error.empty()) {
        state.SkipWithError(calls.front().error.c_str());
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    const std::string script = "cd '" + (Folder / "archive").string() + "' && find . -name 'call-*.wav' -print0 | parallel -0 -j " +
                               jobs + " '" TONEHARK_PROGRAM " -d --json {}; [ $? -le 1 ]'";
    double wall = 0;
    for (auto _ : state) {
        const ProcessRun run = RunProcess({"/bin/sh", "-c", script}, true);
        if (run.status != 0) {
            state.SkipWithError("parallel did not decode every call");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        wall += run.wallSeconds;
    }
    const double perSecond = static_cast<double>(calls.size()) * static_cast<double>(state.iterations()) / wall;
    state.counters["calls_per_second"] = perSecond;
    const std::string name = "archive -j " + jobs;
    state.counters["calls_per_second_before"] = Previous().count(name) ? Previous()[name] : 0;
    Remember(name, perSecond);
}
BENCHMARK(BM_ArchiveCallsPerSecond)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    fs::create_directories(Folder / "archive");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
