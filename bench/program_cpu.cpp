// The whole program on a live input paced in real time: the main window
// captures from a virtual input into which a private sound server plays DTMF
// keys, and draws, decodes and paints as a user would see it. Measured thread
// by thread over 20 seconds of capture, after the first three: processor time
// as a percentage of one core and wake-ups a second. Run it under a virtual X
// server (tests/ui/with_xvfb.sh) to include the X event thread and the
// painting through X, or offscreen (QT_QPA_PLATFORM=offscreen). The argument
// sink_short_blocks is that of tonehark_bench_capture_cpu.

#include "bench/KeySound.h"
#include "bench/ThreadUsage.h"
#include "capture/AlsaWaveIn.h"
#include "tests/support/VirtualInput.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/TextBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace {

using namespace tonehark;
using namespace std::chrono_literals;

constexpr auto SettleTime = 3s;
constexpr auto MeasureTime = 20s;

void BM_ProgramCpu(benchmark::State& state)
{
    for (auto _ : state) {
        testing::VirtualInput input(state.range(0) != 0 ? testing::VirtualInput::Rendering::ShortBlocks
                                                        : testing::VirtualInput::Rendering::AsTheServerLikes);
        if (!input.ok()) {
            state.SkipWithError(input.error().c_str());
            return;
        }
        AlsaWaveIn api;
        Form1 form(api);
        if (!form.Form_Load()) {
            state.SkipWithError("no input device");
            return;
        }
        const int entry = form.DeviceBox->findText(QString::fromStdString(input.deviceName()));
        if (entry < 0) {
            state.SkipWithError("the virtual input is not listed");
            return;
        }
        form.DeviceBox->setCurrentIndex(entry);
        form.show();
        input.play(bench::KeySound(SettleTime + MeasureTime + 2s));

        bench::ThreadSnapshot first;
        bench::ThreadSnapshot last;
        std::chrono::steady_clock::time_point firstAt;
        std::chrono::steady_clock::time_point lastAt;
        bool captured = false;
        QTimer::singleShot(0, form.Start, &QPushButton::click);
        QTimer::singleShot(SettleTime, [&] {
            first = bench::TakeThreadSnapshot();
            firstAt = std::chrono::steady_clock::now();
        });
        QTimer::singleShot(SettleTime + MeasureTime, [&] {
            last = bench::TakeThreadSnapshot();
            lastAt = std::chrono::steady_clock::now();
            captured = form.captureLoop().capturing();
            form.Close->click();
        });
        QApplication::exec();

        if (!captured) {
            state.SkipWithError("capture did not run to the end");
            return;
        }
        const double seconds = std::chrono::duration<double>(lastAt - firstAt).count();
        state.SetIterationTime(seconds);
        double cpu = 0;
        double wakeups = 0;
        for (const auto& [name, usage] : bench::UsageBetween(first, last, seconds)) {
            state.counters[name + ":cpu_percent"] = usage.cpuPercent;
            state.counters[name + ":wakeups_per_second"] = usage.wakeupsPerSecond;
            cpu += usage.cpuPercent;
            wakeups += usage.wakeupsPerSecond;
        }
        state.counters["cpu_percent_of_one_core"] = cpu;
        state.counters["wakeups_per_second"] = wakeups;
        state.counters["keys_decoded"] = static_cast<double>(form.Text1->text().size() - 1);
    }
}
BENCHMARK(BM_ProgramCpu)
    ->ArgName("sink_short_blocks")
    ->Arg(0)
    ->Arg(1)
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
