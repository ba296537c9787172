#include "analysis/KeyFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonehark {

namespace {

// A tone is looked for in the bins nearest to its nominal frequency and to
// 1.5 % either side, what senders may be off; a wider search would find the
// main lobe of the neighbouring tone of its group.
constexpr double ToneSearch = 0.015;

// The power of bins band[0] ... band[1], in eight partial sums added in a
// fixed order: the same sum on every run, with eight additions at a time in
// place of one long chain of them.
float BandSum(const float* power, const std::array<int, 2>& band)
{
    std::array<float, 8> part{};
    int j = band[0];
    for (; j + 8 <= band[1] + 1; j += 8) {
        for (std::size_t k = 0; k < part.size(); ++k) part[k] += power[j + static_cast<int>(k)];
    }
    float sum = 0;
    for (; j <= band[1]; ++j) sum += power[j];
    for (const float p : part) sum += p;
    return sum;
}

int PowerOfTwoAtLeast(double n)
{
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

double KeyToneHz(int tone)
{
    return tone < 4 ? LowGroupTones[static_cast<std::size_t>(tone)] : HighGroupTones[static_cast<std::size_t>(tone - 4)];
}

FrameLayout::FrameLayout(int sampleRate)
    : rate(sampleRate),
      frameSamples(static_cast<int>(std::lround(FrameMs * sampleRate / 1000))),
      hopSamples(static_cast<int>(std::lround(HopMs * sampleRate / 1000))),
      fftLength(PowerOfTwoAtLeast(1.8 * frameSamples)),
      binHz(static_cast<double>(sampleRate) / fftLength),
      firstBin(static_cast<int>(std::floor(480 / binHz))),
      lastBin(std::min(static_cast<int>(std::ceil(3420 / binHz)), fftLength / 2 - 2))
{
    for (int t = 0; t < KeyToneCount; ++t) toneBin[static_cast<std::size_t>(t)] = bin(KeyToneHz(t));
    lowBand = {bin(600), bin(1040)};
    highBand = {bin(1120), bin(1740)};
    wideBand = {bin(500), bin(3400)};
    lineBand = {bin(300), bin(3400)};
    // A Hann window's transform, |W(x)|: half the Dirichlet kernel there and
    // a quarter of it a bin of the unpadded frame either side.
    const double theta = 2 * std::numbers::pi / frameSamples;
    const auto kernel = [&](double x) {
        const double s = std::sin(x / 2);
        return std::abs(s) < 1e-12 ? static_cast<double>(frameSamples) : std::sin(frameSamples * x / 2) / s;
    };
    const auto window = [&](double x) { return 0.5 * kernel(x) + 0.25 * (kernel(x - theta) + kernel(x + theta)); };
    // All bins hold the transform's length times the window's energy (3/8
    // of its length for a Hann window).
    const double whole = static_cast<double>(fftLength) * 3.0 / 8.0 * frameSamples;
    for (std::size_t step = 0; step < leak.size(); ++step) {
        const double offset = 0.5 * static_cast<double>(step) / static_cast<double>(leak.size() - 1);
        double inside = 0;
        for (int j = -LeakBins; j <= LeakBins; ++j) {
            const double w = window(2 * std::numbers::pi * (j - offset) / fftLength);
            inside += w * w;
        }
        leak[step] = static_cast<float>(std::max(0.0, 1 - inside / whole));
    }
}

int FrameLayout::bin(double hz) const
{
    return static_cast<int>(std::lround(hz / binHz));
}

int FrameLayout::framesIn(double ms) const
{
    return static_cast<int>(std::ceil(ms * rate / 1000 / hopSamples));
}

FrameAnalysis::FrameAnalysis(int sampleRate)
    : Layout(sampleRate),
      Transform(std::make_shared<WindowTransform>(Layout.frameSamples, Layout.fftLength, Layout.lastBin)),
      RowLength(Layout.lastBin - Layout.firstBin + 1),
      KeptSamples(Capacity * Layout.hopSamples + 2 * Layout.frameSamples),
      Measures(Capacity),
      Rows(static_cast<std::size_t>(Capacity) * static_cast<std::size_t>(RowLength))
{
    for (int t = 0; t < KeyToneCount; ++t) {
        const double hz = KeyToneHz(t);
        ToneBins[static_cast<std::size_t>(t)] = {Layout.bin(hz * (1 - ToneSearch)), Layout.bin(hz * (1 + ToneSearch))};
    }
    // The unit of the tone powers: a full-scale sine at a key tone's frequency.
    std::vector<std::int16_t> sine(static_cast<std::size_t>(Layout.frameSamples));
    for (std::size_t n = 0; n < sine.size(); ++n) {
        sine[n] = static_cast<std::int16_t>(
            std::lround(32767 * std::sin(2 * std::numbers::pi * KeyToneHz(4) * static_cast<double>(n) / sampleRate)));
    }
    std::vector<float> row(static_cast<std::size_t>(RowLength));
    Transform->run(sine.data(), row.data(), Layout.firstBin);
    FrameMeasures unit;
    measure(row.data(), unit);
    ToneUnit = unit.tone[4];
}

void FrameAnalysis::restart()
{
    Buffer.clear();
    BufferStart = 0;
    Next = 0;
    Frames = 0;
    Samples = 0;
    End = NoEnd;
}

void FrameAnalysis::measure(const float* row, FrameMeasures& m) const
{
    // The row begins at the first bin kept.
    const float* power = row - Layout.firstBin;
    for (std::size_t t = 0; t < KeyToneCount; ++t) {
        const auto [first, last] = ToneBins[t];
        int peak = first;
        for (int j = first + 1; j <= last; ++j) {
            if (power[j] > power[peak]) peak = j;
        }
        m.tone[t] = power[peak - 1] + power[peak] + power[peak + 1];
    }
    m.lowBand = BandSum(power, Layout.lowBand);
    m.highBand = BandSum(power, Layout.highBand);
    m.wideBand = BandSum(power, Layout.wideBand);
}

void FrameAnalysis::analyse(const std::int16_t* frame)
{
    // The transform writes the bins kept straight into the frame's row.
    float* row = Rows.data() + Slot(Frames) * static_cast<std::size_t>(RowLength);
    Transform->run(frame, row, Layout.firstBin);
    FrameMeasures& m = Measures[Slot(Frames)];
    m.centre = Frames * Layout.hopSamples + Layout.frameSamples / 2;
    measure(row, m);
    for (std::size_t t = 0; t < KeyToneCount; ++t) m.phasor[t] = Transform->value(Layout.toneBin[t]);
    float below = 0;
    for (int j = Layout.lineBand[0]; j < Layout.firstBin; ++j) below += std::norm(Transform->value(j));
    m.lineBelow = below;
    ++Frames;
}

}  // namespace tonehark
