#include "analysis/AudioFFT.h"
#include "analysis/KeyDetector.h"
#include "analysis/KeyWindows.h"
#include "analysis/WindowTransform.h"
#include "analysis/KeyFrames.h"
#include "analysis/SpectrumBars.h"
#include "tests/support/PlainFft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tonehark;

// A block as the capture delivers it: 512 samples of a two-tone key plus
// noise, the rest zero.
SampleBlock KeyBlock()
{
    SampleBlock block{};
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 300.0);
    for (int n = 0; n < BlockSamples; ++n) {
        const double t = n / 11025.0;
        const double v = 8000 * std::sin(2 * M_PI * 770 * t) + 8000 * std::sin(2 * M_PI * 1336 * t) + noise(rng);
        block[n] = static_cast<std::int16_t>(std::lround(v));
    }
    return block;
}

class NullText : public DecodedText {
public:
    std::string text() const override { return value; }
    void setText(const std::string& t) override { value = t.size() > 64 ? std::string(" ") : t; }
    std::string value = " ";
};

class CountingSurface : public DrawingSurface {
public:
    void clear() override { ++clears; }
    void moveTo(float x, float y) override { lastX = x + y; }
    void lineTo(float x, float y) override { lastY = x + y; }
    int clears = 0;
    float lastX = 0;
    float lastY = 0;
};

void BM_RunFft(benchmark::State& state)
{
    AudioFFT fft;
    fft.BuildReverseTable();
    const SampleBlock in = KeyBlock();
    Spectrum out{};
    for (auto _ : state) {
        fft.RunFft(in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RunFft);

void BM_PlainRunFft(benchmark::State& state)
{
    const SampleBlock in = KeyBlock();
    Spectrum out{};
    Spectrum imag{};
    for (auto _ : state) {
        testing::PlainRunFft(in, out, imag);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRunFft);

// The transform of one key frame (25 ms, Hann window, 512 points).
void BM_WindowTransform(benchmark::State& state)
{
    const FrameLayout layout(CaptureRate);
    WindowTransform transform(layout.frameSamples, layout.fftLength, layout.lastBin + 1);
    const SampleBlock in = KeyBlock();
    std::vector<float> power(static_cast<std::size_t>(layout.lastBin + 2));
    for (auto _ : state) {
        transform.run(in.data(), power.data());
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowTransform);

// The loose test of one frame that holds a key.
void BM_PassingKey(benchmark::State& state)
{
    FrameAnalysis frames(CaptureRate);
    const SampleBlock in = KeyBlock();
    frames.push(in.data(), BlockSamples, [](std::int64_t) {});
    const FrameMeasures& m = frames.measures(frames.frames() - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PassingKey(m, frames.toneUnit()));
    }
}
BENCHMARK(BM_PassingKey);

// All the key tests of one block: its eight frames, transforms included.
void BM_KeyWindows(benchmark::State& state)
{
    KeyWindows windows;
    const SampleBlock in = KeyBlock();
    NullText text;
    for (auto _ : state) {
        windows.analyse(in, text);
        benchmark::DoNotOptimize(text.value.data());
    }
}
BENCHMARK(BM_KeyWindows);

void BM_DrawBars(benchmark::State& state)
{
    AudioFFT fft;
    fft.BuildReverseTable();
    Spectrum out{};
    fft.RunFft(KeyBlock(), out);
    CountingSurface surface;
    for (auto _ : state) {
        DrawBars(out, 81, 100, surface);
        benchmark::DoNotOptimize(surface.lastY);
    }
}
BENCHMARK(BM_DrawBars);

}  // namespace

BENCHMARK_MAIN();
