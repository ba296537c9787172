// One frame of the spectrum area as the capture loop makes it: the bars drawn
// into the picture area and the area painted (offscreen).

#include "analysis/SpectrumBars.h"
#include "ui/PictureBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

using namespace tonehark;

void BM_DrawAndPaintBars(benchmark::State& state)
{
    PictureBox box;
    box.resize(255, 81);
    box.setBackColor(QColor(255, 255, 192));
    box.setForeColor(QColor(255, 128, 0));
    box.show();
    QCoreApplication::processEvents();
    Spectrum out{};
    for (int k = 0; k < FftLength; ++k) out[k] = static_cast<float>((k * 7919) % 40000 - 20000);
    for (auto _ : state) {
        DrawBars(out, 81, 100, box);
        box.repaint();
    }
}
BENCHMARK(BM_DrawAndPaintBars);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
