// The decode mode on one hour of stereo WAV at 8, 22.05 and 44.1 kHz: the
// whole process (start, reading, rate conversion, analysis, output), run as a
// user runs it, held to one core. The recording is written once per rate in
// a temporary folder of its own and removed again.
//
// Reported: the wall time of the run (the benchmark's time), how many times
// faster than real time it decodes by wall and by CPU time (user + system),
// and the peak resident memory of the process.

#include "tones/ToneGenerator.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tonehark;

constexpr int RecordingSeconds = 3600;
const std::string Keys = "0123456789*#ABCD";

// One hour: the sixteen keys, then silence with a little noise, every ten
// seconds. Returns false if it could not be written.
bool WriteHour(const fs::path& path, int rate, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    DtmfOptions options;
    options.sampleRate = rate;
    options.noiseDbfs = -60;
    std::vector<std::int16_t> mono = GenerateDtmf(Keys, options);
    mono.resize(static_cast<std::size_t>(10 * rate), 0);
    std::vector<std::int16_t> frames(mono.size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = mono[i];
        }
    }
    bool ok = true;
    for (int round = 0; round < RecordingSeconds / 10 && ok; ++round) {
        ok = sf_writef_short(file, frames.data(), static_cast<sf_count_t>(mono.size())) ==
             static_cast<sf_count_t>(mono.size());
    }
    sf_close(file);
    return ok;
}

struct Outcome {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    std::string out;
};

// Runs the program on one core and waits for it, with its resource use.
Outcome Run(const std::vector<std::string>& args)
{
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        return outcome;
    }
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        sched_setaffinity(0, sizeof one, &one);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        outcome.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

void BM_DecodeOneHourStereoWav(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    std::string folder = (fs::temp_directory_path() / "tonehark-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const fs::path file = fs::path(folder) / "hour.wav";
    if (!WriteHour(file, rate, 2)) {
        fs::remove_all(folder);
        state.SkipWithError("cannot write the recording");
        return;
    }

    std::string expected;
    for (int i = 0; i < RecordingSeconds / 10; ++i) {
        expected += Keys;
    }
    expected += "\n";

    double wall = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        const Outcome outcome = Run({TONEHARK_PROGRAM, "--decode", file.string()});
        if (!outcome.ok || outcome.out != expected) {
            state.SkipWithError("the program did not decode the recording's keys");
            break;
        }
        state.SetIterationTime(outcome.wallSeconds);
        wall += outcome.wallSeconds;
        cpu += outcome.cpuSeconds;
        peak = std::max(peak, outcome.peakMegabytes);
    }
    fs::remove_all(folder);

    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["x_realtime_wall"] = RecordingSeconds / (wall / runs);
        state.counters["x_realtime_cpu"] = RecordingSeconds / (cpu / runs);
        state.counters["peak_rss_MB"] = peak;
    }
}
BENCHMARK(BM_DecodeOneHourStereoWav)
    ->Arg(8000)
    ->Arg(22050)
    ->Arg(44100)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
