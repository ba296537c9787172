// The whole program on a live input paced in real time: the main window
// captures from a virtual input into which a private sound server plays DTMF
// keys, and draws, decodes and paints as a user would see it. Run it under a
// virtual X server (tests/ui/with_xvfb.sh) to include the X event thread and
// the painting through X, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// BM_ProgramCpu: thread by thread over 20 seconds of capture, after the first
// three: processor time as a percentage of one core and wake-ups a second.
// The argument sink_short_blocks is that of tonehark_bench_capture_cpu.
//
// BM_ProgramOverFloor: the whole process against the toolkit's floor (a bare
// window repainting a picture of bars of the spectrum's size, at its place,
// once a block), and against that floor with a plain ALSA capture loop on
// the same input beside it, in alternating rounds of 20 seconds each, so that
// all see the same machine. program_over_floor and
// program_over_floor_with_capture are the medians of the rounds' ratios;
// main_thread_over_floor compares the main threads (the window's) alone.

#include "bench/KeySound.h"
#include "bench/PlainCapture.h"
#include "bench/Rounds.h"
#include "bench/ThreadUsage.h"
#include "bench/ToolkitFloor.h"
#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/CpuTime.h"
#include "tests/support/VirtualInput.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tonehark;
using namespace std::chrono_literals;

constexpr auto SettleTime = 3s;
constexpr auto MeasureTime = 20s;
constexpr int FloorRounds = 3;

// One measured stretch of a round.
struct Round {
    std::string error;  // empty when the round ran to its end
    double seconds = 0;
    double cpuSeconds = 0;  // the whole process
    bench::ThreadSnapshot first;
    bench::ThreadSnapshot last;
    long keys = 0;
    // Where the spectrum's drawing area lies in the main window.
    QSize window;
    QRect area;

    double cpuPercent() const { return 100.0 * cpuSeconds / seconds; }
    double mainThreadCpuPercent() const { return bench::UsageBetween(first, last, seconds)["main"].cpuPercent; }
};

// Runs the event loop for the settling time and the measured time, noting
// the process's usage at both ends of the latter; `end` stops what runs (it
// must end the event loop) and says whether it ran to the end.
void Measure(Round& round, const std::function<bool()>& end)
{
    double cpuStart = 0;
    std::chrono::steady_clock::time_point firstAt;
    std::chrono::steady_clock::time_point lastAt;
    bool ran = false;
    QTimer::singleShot(SettleTime, [&] {
        round.first = bench::TakeThreadSnapshot();
        cpuStart = testing::ProcessCpuSeconds();
        firstAt = std::chrono::steady_clock::now();
    });
    QTimer::singleShot(SettleTime + MeasureTime, [&] {
        round.last = bench::TakeThreadSnapshot();
        round.cpuSeconds = testing::ProcessCpuSeconds() - cpuStart;
        lastAt = std::chrono::steady_clock::now();
        ran = end();
    });
    QApplication::exec();
    round.seconds = std::chrono::duration<double>(lastAt - firstAt).count();
    if (!ran && round.error.empty())
        round.error = "it did not run to the end";
}

Round RunProgram(testing::VirtualInput::Rendering rendering)
{
    Round round;
    testing::VirtualInput input(rendering);
    if (!input.ok()) {
        round.error = input.error();
        return round;
    }
    AlsaWaveIn api;
    Form1 form(api);
    round.window = form.size();
    round.area = QRect(form.Display->geometry().topLeft() + form.Display->contentsRect().topLeft(),
                       form.Display->contentsRect().size());
    if (!form.Form_Load()) {
        round.error = "no input device";
        return round;
    }
    const int entry = form.DeviceBox->findText(QString::fromStdString(input.deviceName()));
    if (entry < 0) {
        round.error = "the virtual input is not listed";
        return round;
    }
    form.DeviceBox->setCurrentIndex(entry);
    form.show();
    input.play(bench::KeySound(SettleTime + MeasureTime + 2s));
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    Measure(round, [&] {
        const bool capturing = form.captureLoop().capturing();
        form.Close->click();
        return capturing;
    });
    round.keys = form.Text1->text().size() - 1;
    return round;
}

// The floor, and with `capture` a plain capture loop reading the virtual
// input beside it while keys play into it.
Round RunFloor(QSize window, QRect area, bool capture)
{
    Round round;
    std::optional<testing::VirtualInput> input;
    std::optional<bench::PlainCapture> reader;
    if (capture) {
        input.emplace(testing::VirtualInput::Rendering::AsTheServerLikes);
        if (!input->ok()) {
            round.error = input->error();
            return round;
        }
        input->play(bench::KeySound(SettleTime + MeasureTime + 2s));
        reader.emplace(input->pcmName());
        if (!reader->error().empty()) {
            round.error = reader->error();
            return round;
        }
    }
    bench::FloorWindow floor(window, area);
    floor.show();
    floor.start();
    Measure(round, [&] {
        floor.close();
        QCoreApplication::exit(0);
        return floor.paints() > 0 && (!reader || reader->blocks() > 0);
    });
    return round;
}

testing::VirtualInput::Rendering RenderingOf(const benchmark::State& state)
{
    return state.range(0) != 0 ? testing::VirtualInput::Rendering::ShortBlocks
                               : testing::VirtualInput::Rendering::AsTheServerLikes;
}

void BM_ProgramCpu(benchmark::State& state)
{
    for (auto _ : state) {
        const Round round = RunProgram(RenderingOf(state));
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            return;
        }
        state.SetIterationTime(round.seconds);
        double cpu = 0;
        double wakeups = 0;
        for (const auto& [name, usage] : bench::UsageBetween(round.first, round.last, round.seconds)) {
            state.counters[name + ":cpu_percent"] = usage.cpuPercent;
            state.counters[name + ":wakeups_per_second"] = usage.wakeupsPerSecond;
            cpu += usage.cpuPercent;
            wakeups += usage.wakeupsPerSecond;
        }
        state.counters["cpu_percent_of_one_core"] = cpu;
        state.counters["wakeups_per_second"] = wakeups;
        state.counters["keys_decoded"] = static_cast<double>(round.keys);
    }
}
BENCHMARK(BM_ProgramCpu)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ProgramOverFloor(benchmark::State& state)
{
    for (auto _ : state) {
        // Each a round: the program, the floor, the floor with capture.
        std::map<std::string, std::vector<double>> cpu;
        std::map<std::string, std::vector<double>> ratios;
        double seconds = 0;
        for (int index = 0; index < FloorRounds; ++index) {
            const Round program = RunProgram(RenderingOf(state));
            if (!program.error.empty()) {
                state.SkipWithError(("the program: " + program.error).c_str());
                return;
            }
            const Round floor = RunFloor(program.window, program.area, false);
            const Round floorWithCapture = RunFloor(program.window, program.area, true);
            for (const Round* round : {&floor, &floorWithCapture}) {
                if (!round->error.empty()) {
                    state.SkipWithError(("the floor: " + round->error).c_str());
                    return;
                }
            }
            seconds += program.seconds + floor.seconds + floorWithCapture.seconds;
            cpu["program_cpu_percent"].push_back(program.cpuPercent());
            cpu["floor_cpu_percent"].push_back(floor.cpuPercent());
            cpu["floor_with_capture_cpu_percent"].push_back(floorWithCapture.cpuPercent());
            cpu["program_main_thread_cpu_percent"].push_back(program.mainThreadCpuPercent());
            cpu["floor_main_thread_cpu_percent"].push_back(floor.mainThreadCpuPercent());
            ratios["program_over_floor"].push_back(program.cpuPercent() / floor.cpuPercent());
            ratios["program_over_floor_with_capture"].push_back(program.cpuPercent() / floorWithCapture.cpuPercent());
            ratios["main_thread_over_floor"].push_back(program.mainThreadCpuPercent() / floor.mainThreadCpuPercent());
        }
        state.SetIterationTime(seconds);
        for (const auto& [name, values] : cpu)
            state.counters[name] = bench::Median(values);
        for (const auto& [name, values] : ratios)
            bench::SetRatioCounters(state, name, values);
    }
}
BENCHMARK(BM_ProgramOverFloor)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
