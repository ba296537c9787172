#include "analysis/KeyMeasure.h"

#include "analysis/PressMeasures.h"
#include "analysis/SteadyTones.h"
#include "analysis/ToneFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonehark {

namespace {

// A signal-to-noise ratio with no noise at all is told as this.
constexpr double MostSnrDb = 120;

// The two tones' power against everything else in 300-3400 Hz, over the
// frames whose windows lie within the tones (or, for a press too short to
// hold one, whose middles do): in each, the bins near each tone are the
// tone, less what a steady tone puts beyond them; the rest of the band,
// with that, is the noise, scaled up for the band that the tones' bins
// leave out.
double SignalToNoise(const PressFrames& p, std::int64_t start, std::int64_t end, const std::array<double, 2>& hz)
{
    const FrameLayout& layout = p.layout;
    const int half = layout.frameSamples / 2;
    // The frames near the press (those it passed in, and a few either side)
    // that lie within it, or whose middles do: they follow each other.
    const std::int64_t from = std::max(p.oldest, p.first - 4), to = std::min(p.newest, p.press.last + 4);
    std::int64_t first = to + 1, last = from - 1, firstMiddle = to + 1, lastMiddle = from - 1;
    for (std::int64_t k = from; k <= to; ++k) {
        const std::int64_t centre = p.frames.measures(k).centre;
        if (centre - half >= start && centre + half <= end) {
            first = std::min(first, k);
            last = k;
        }
        if (centre >= start && centre < end) {
            firstMiddle = std::min(firstMiddle, k);
            lastMiddle = k;
        }
    }
    if (first > last) {
        first = firstMiddle;
        last = lastMiddle;
    }
    if (first > last) return 0;
    // Each tone's bins, two ranges of the band (one, where they meet), and
    // the share of a tone that lies beyond them.
    std::array<std::array<int, 2>, 2> zone{};
    double leak = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        const double at = hz[t] / layout.binHz;
        const int bin = static_cast<int>(std::lround(at));
        const double offset = std::min(0.5, std::abs(at - bin));
        leak += 0.5 * layout.leak[static_cast<std::size_t>(std::lround(offset * 2 * (layout.leak.size() - 1)))];
        zone[t] = {std::max(bin - FrameLayout::LeakBins, layout.firstBin),
                   std::min(bin + FrameLayout::LeakBins, layout.lineBand[1])};
    }
    if (zone[0][1] >= zone[1][0]) {
        zone[0][1] = zone[1][1];
        zone[1] = {1, 0};
    }
    const int bandBins = layout.lineBand[1] - layout.lineBand[0] + 1;
    const int toneBins = (zone[0][1] - zone[0][0] + 1) + std::max(0, zone[1][1] - zone[1][0] + 1);
    double tones = 0, noise = 0;
    for (std::int64_t k = first; k <= last; ++k) {
        const float* row = p.frames.row(k) - layout.firstBin;
        // 300-3400 Hz: below the bins kept, the bins kept up to the keys'
        // band, and that band (500-3400 Hz).
        const FrameMeasures& m = p.frames.measures(k);
        double band = static_cast<double>(m.lineBelow) + m.wideBand, tone = 0;
        for (int j = layout.firstBin; j < layout.wideBand[0]; ++j) band += row[j];
        for (const auto& [first, last] : zone) {
            for (int j = first; j <= last; ++j) tone += row[j];
        }
        const double whole = tone / (1 - leak);
        tones += whole;
        noise += std::max(band - tone - whole * leak, 0.0);
    }
    noise *= static_cast<double>(bandBins) / std::max(bandBins - toneBins, 1);
    if (noise <= tones * std::pow(10.0, -MostSnrDb / 10)) return MostSnrDb;
    return 10 * std::log10(tones / noise);
}

}  // namespace

MeasuredPress MeasurePress(const FrameAnalysis& frames, const Candidates& candidates, const Press& press,
                           std::int64_t start, std::int64_t end, bool held, const Verdict* judged)
{
    MeasuredPress measured{start, end, {}};
    const PressFrames p(frames, candidates, press);
    KeyMeasures& m = measured.measures;
    std::array<double, 2> hz{KeyToneHz(press.low), KeyToneHz(press.high)};
    double low = judged != nullptr ? judged->low : 0, high = judged != nullptr ? judged->high : 0;
    const bool typical = low > 0 || TypicalPowers(p, low, high);
    if (judged != nullptr && judged->hz[0] > 0 && judged->hz[1] > 0) {
        // The peaks of the press's spectrum: what the fit starts from.
        hz = judged->hz;
    } else if (typical) {
        // Or where the frames' phases put the tones.
        const std::vector<std::int64_t> full = FullFrames(p, low, high);
        hz = {AdvanceHz(p, full, press.low), AdvanceHz(p, full, press.high)};
    }
    // What else sounds beside the tones, over the frames that the frames'
    // edges put within them: how far to trust what the samples show.
    const double snr = SignalToNoise(p, start, end, hz);
    const ToneFit fit = FitTones(frames, start, end, hz, held, snr);
    m.lowHz = fit.hz[0];
    m.highHz = fit.hz[1];
    if (fit.fitted) {
        measured.start = fit.start;
        measured.end = fit.end;
        m.lowDbfs = 20 * std::log10(std::max(fit.amplitude[0], 1e-10));
        m.highDbfs = 20 * std::log10(std::max(fit.amplitude[1], 1e-10));
    } else if (typical) {
        // Too little kept to fit: the tones' typical power in the frames.
        m.lowDbfs = 10 * std::log10(std::max(low, 1e-30) / frames.toneUnit());
        m.highDbfs = 10 * std::log10(std::max(high, 1e-30) / frames.toneUnit());
    }
    m.snrDb = snr;
    return measured;
}

}  // namespace tonehark
