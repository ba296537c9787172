#include "analysis/PressMeasures.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

namespace {

double UpperQuartile(std::vector<float>& values)
{
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(3 * values.size() / 4);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

double Middle(std::vector<float>& values)
{
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// The value at a bin and a part of the next, between the two bins' values;
// `values` start at bin `firstBin`.
template <class T>
double ValueAt(const T* values, int firstBin, double bin)
{
    const auto b = static_cast<std::size_t>(static_cast<int>(bin) - firstBin);
    const double part = bin - std::floor(bin);
    return values[b] * (1 - part) + values[b + 1] * part;
}

// The place between the middles of frames `before` and `after` at which a
// measure that is `a` and `b` there meets `level`.
std::int64_t Crossing(const PressFrames& p, std::int64_t before, double a, double b, double level)
{
    const double share = std::clamp((level - a) / (b - a), 0.0, 1.0);
    return p.frames.measures(before).centre + static_cast<std::int64_t>(std::lround(share * p.layout.hopSamples));
}

}  // namespace

PressFrames::PressFrames(const FrameAnalysis& frames, const Candidates& candidates, const Press& press)
    : frames(frames),
      candidates(candidates),
      press(press),
      layout(frames.layout()),
      oldest(std::max<std::int64_t>(0, frames.frames() - FrameAnalysis::Capacity)),
      newest(frames.frames() - 1),
      first(std::max(press.first, oldest))
{
}

bool PressFrames::passed(std::int64_t k) const
{
    return candidates[static_cast<std::size_t>(k) % FrameAnalysis::Capacity] == press.row;
}

bool PressFrames::nearKey(std::int64_t k) const
{
    // Frames that overlap another press of the same key a pause away, and
    // the two beyond them, which its edges may still reach without passing:
    // they hold that press, not what sounded around this one. Only across
    // a pause (both presses' tones fell away between them): a note sounded
    // again with no pause is what the test of new tones is for.
    const std::int64_t overlap = layout.frameSamples / layout.hopSamples + 2;
    for (std::int64_t n = std::max(oldest, k - overlap); n <= std::min(newest, k + overlap); ++n) {
        const int row = candidates[static_cast<std::size_t>(n) % FrameAnalysis::Capacity];
        if (row < 0) continue;
        if (std::abs(n - k) <= 2) return true;
        if (row == press.row && (n < press.first || n > press.last) &&
            pauseBetween(std::min(n, press.first), std::max(n, press.last))) {
            return true;
        }
    }
    return false;
}

bool PressFrames::pauseBetween(std::int64_t from, std::int64_t to) const
{
    for (std::int64_t j = std::max(from, oldest); j <= std::min(to, newest); ++j) {
        if (low(j) < PauseLevel * press.strongestLow || high(j) < PauseLevel * press.strongestHigh) return true;
    }
    return false;
}

double Surroundings::three(int bin, int firstBin) const
{
    const auto b = static_cast<std::size_t>(bin - firstBin);
    return row[b - 1] + row[b] + row[b + 1];
}

int LobeBins(const FrameLayout& layout)
{
    return (2 * layout.fftLength + layout.frameSamples - 1) / layout.frameSamples;
}

bool TypicalPowers(const PressFrames& p, double& low, double& high)
{
    std::vector<float> lows, highs;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.passed(k)) {
            lows.push_back(static_cast<float>(p.low(k)));
            highs.push_back(static_cast<float>(p.high(k)));
        }
    }
    if (lows.empty()) {
        return false;
    }
    low = UpperQuartile(lows);
    high = UpperQuartile(highs);
    return true;
}

void Edges(const PressFrames& p, double low, double high, bool held, std::int64_t& start, std::int64_t& end)
{
    const auto amplitude = [&](std::int64_t k) { return std::sqrt(p.low(k) / low) + std::sqrt(p.high(k) / high); };
    const auto pause = [&](std::int64_t k) { return p.low(k) < 0.01 * low || p.high(k) < 0.01 * high; };
    const std::int64_t reach = p.layout.frameSamples / p.layout.hopSamples + 1;
    std::int64_t from = std::max(p.oldest + 1, p.press.first);
    while (from > std::max(p.oldest + 1, p.press.first - reach) && !pause(from - 1)) --from;
    std::int64_t to = std::min(p.newest - 1, p.press.last);
    while (to < std::min(p.newest - 1, p.press.last + reach) && !pause(to + 1)) ++to;

    std::int64_t i = from;
    while (i < p.press.last && amplitude(i) < 1) ++i;
    if (i == p.oldest + 1 && amplitude(i - 1) >= 1) {
        // Sounding in the oldest frame kept (the stream's first): it began
        // there at the latest.
        start = p.frames.measures(p.oldest).centre - p.layout.frameSamples / 2;
    } else {
        start = amplitude(i) >= 1 ? Crossing(p, i - 1, amplitude(i - 1), amplitude(i), 1)
                                  : p.frames.measures(p.first).centre;
    }
    if (held) {
        end = p.frames.measures(p.newest).centre;
        return;
    }
    std::int64_t j = to;
    while (j > i && amplitude(j) < 1) --j;
    end = amplitude(j) >= 1 ? Crossing(p, j, amplitude(j), amplitude(j + 1), 1)
                            : p.frames.measures(p.press.last).centre;
}

void Asynchrony(const PressFrames& p, double low, double high, bool held, double& onsetMs, double& offsetMs)
{
    // Each tone's rising and falling edge, walking out from the press.
    const auto edge = [&](bool lowTone, bool rising) -> double {
        const double typical = lowTone ? low : high;
        const auto a = [&](std::int64_t k) { return std::sqrt((lowTone ? p.low(k) : p.high(k)) / typical); };
        std::int64_t k = rising ? p.first : p.press.last;
        if (rising) {
            if (a(k) >= 0.5) {
                while (k > p.oldest && a(k - 1) >= 0.5) --k;
                if (k == p.oldest) return static_cast<double>(p.frames.measures(k).centre);
                --k;
            } else {
                while (k < p.press.last && a(k) < 0.5) ++k;
                --k;
            }
        } else {
            if (a(k) >= 0.5) {
                while (k < p.newest && a(k + 1) >= 0.5) ++k;
                if (k == p.newest) return static_cast<double>(p.frames.measures(k).centre);
            } else {
                while (k > p.press.first && a(k) < 0.5) --k;
            }
        }
        return static_cast<double>(Crossing(p, k, a(k), a(k + 1), 0.5));
    };
    const double ms = 1000.0 / p.layout.rate;
    onsetMs = std::abs(edge(true, true) - edge(false, true)) * ms;
    offsetMs = held ? 0 : std::abs(edge(true, false) - edge(false, false)) * ms;
}

Surroundings Around(const PressFrames& p, std::int64_t start, std::int64_t end, bool held, double reachMs)
{
    Surroundings around;
    const auto length = static_cast<std::size_t>(p.frames.rowLength());
    std::array<std::vector<float>, 2> lows, highs;  // before and after
    for (const double ms : {reachMs, 3 * reachMs}) {
        if (around.frames >= 4) break;
        around = Surroundings{};
        around.row.assign(length, 0.0);
        for (int side = 0; side < 2; ++side) {
            lows[side].clear();
            highs[side].clear();
        }
        const auto reach = static_cast<std::int64_t>(ms * p.layout.rate / 1000);
        // The silence framed after the end of the stream is no context.
        for (std::int64_t k = p.oldest; k <= p.newest && !p.frames.pastEnd(k); ++k) {
            const std::int64_t from = p.frames.measures(k).centre - p.layout.frameSamples / 2;
            const std::int64_t to = from + p.layout.frameSamples;
            const bool before = to <= start && from >= start - reach;
            const bool after = !held && from >= end && to <= end + reach;
            if ((before || after) && !p.nearKey(k)) {
                const float* r = p.frames.row(k);
                for (std::size_t b = 0; b < length; ++b) around.row[b] += r[b];
                ++around.frames;
                around.low += p.low(k);
                around.high += p.high(k);
                lows[after ? 1 : 0].push_back(static_cast<float>(p.low(k)));
                highs[after ? 1 : 0].push_back(static_cast<float>(p.high(k)));
            }
        }
    }
    if (around.frames > 0) {
        for (double& v : around.row) v /= around.frames;
        around.low /= around.frames;
        around.high /= around.frames;
        std::vector<float> allLows(lows[0]), allHighs(highs[0]);
        allLows.insert(allLows.end(), lows[1].begin(), lows[1].end());
        allHighs.insert(allHighs.end(), highs[1].begin(), highs[1].end());
        around.lowMedian = Middle(allLows);
        around.highMedian = Middle(allHighs);
        for (int side = 0; side < 2; ++side) {
            if (!lows[side].empty()) {
                around.sideLow[side] = Middle(lows[side]);
                around.sideHigh[side] = Middle(highs[side]);
                around.sideFrames[side] = static_cast<int>(lows[side].size());
            }
        }
    }
    return around;
}

std::vector<float> PressSpectrum(const PressFrames& p, double low, double high, int& counted)
{
    const auto length = static_cast<std::size_t>(p.frames.rowLength());
    std::vector<float> spectrum(length, 0.0f);
    counted = 0;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.whole(k, low, high)) {
            const float* r = p.frames.row(k);
            for (std::size_t b = 0; b < length; ++b) spectrum[b] += r[b];
            ++counted;
        }
    }
    return spectrum;
}

int CleanFrames(const PressFrames& p, int lowBin, int highBin, const Surroundings& around, double gate, double share,
                int& looked)
{
    const int lobe = LobeBins(p.layout);
    const int firstBin = p.layout.firstBin;
    const auto three = [&](const float* r, int j) {
        return static_cast<double>(r[j - firstBin - 1]) + r[j - firstBin] + r[j - firstBin + 1];
    };
    int clean = 0;
    looked = 0;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (!p.passed(k)) continue;
        const float* r = p.frames.row(k);
        const double weaker = std::min(three(r, lowBin), three(r, highBin));
        double other = 0;
        for (int j = p.layout.wideBand[0]; j <= p.layout.wideBand[1]; ++j) {
            if (std::abs(j - lowBin) <= lobe || std::abs(j - highBin) <= lobe || three(r, j) <= gate) continue;
            other = std::max(other, three(r, j) - (around.frames > 0 ? around.three(j, firstBin) : 0.0));
        }
        ++looked;
        clean += other < share * weaker ? 1 : 0;
    }
    return clean;
}

Harmonics HarmonicContrast(const PressFrames& p, const Surroundings& around, double low, double high, double lowHz,
                           double highHz, const HarmonicSearch& search)
{
    const FrameLayout& layout = p.layout;
    const double lobe = LobeBins(layout);
    const double lowBin = lowHz / layout.binHz, highBin = highHz / layout.binHz;
    const auto nearTone = [&](double bin) { return std::abs(bin - lowBin) <= lobe || std::abs(bin - highBin) <= lobe; };
    const double from = layout.wideBand[0], to = layout.wideBand[1];
    const double floor = std::pow(10.0, -search.floorDb / 10);
    // The fundamentals of which the tones are harmonics m and n.
    struct Fundamental {
        int m, n;
        double hz;
        std::vector<float> contrasts, levels;
    };
    // Where the other harmonics of each fundamental tried lie: the bin
    // below each and how far past it, the same in every frame.
    struct Tooth {
        std::size_t bin;
        double part;
    };
    constexpr int Steps = 10;  // either side of each fundamental, over its tolerance
    std::vector<Fundamental> fundamentals;
    for (int m = 1; lowHz / m >= search.minHz; ++m) {
        for (int n = m + 1; highHz / n >= search.minHz; ++n) {
            const double f0 = (lowHz / m + highHz / n) / 2;
            if (f0 <= search.maxHz && std::abs(lowHz / m - highHz / n) <= search.tolerance * f0) {
                fundamentals.push_back({m, n, f0, {}, {}});
            }
        }
    }
    if (fundamentals.empty()) return {NoHarmonics, NoHarmonics};
    std::vector<Tooth> teethAt;
    std::vector<std::size_t> tried;  // where each (fundamental, step) begins in teethAt, and the end
    std::vector<double> triedBin;    // each one's fundamental, in bins
    for (const Fundamental& fundamental : fundamentals) {
        for (int step = -Steps; step <= Steps; ++step) {
            const double f = fundamental.hz * (1 + search.tolerance * step / Steps) / layout.binHz;
            tried.push_back(teethAt.size());
            triedBin.push_back(f);
            for (int h = 1; (h + 0.5) * f <= to; ++h) {
                if (h == fundamental.m || h == fundamental.n || h * f < from || nearTone(h * f)) continue;
                const double bin = h * f;
                teethAt.push_back({static_cast<std::size_t>(static_cast<int>(bin) - layout.firstBin),
                                   bin - std::floor(bin)});
            }
        }
    }
    tried.push_back(teethAt.size());

    std::vector<double> above(static_cast<std::size_t>(p.frames.rowLength()));
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (!p.whole(k, low, high)) continue;
        const float* row = p.frames.row(k);
        // A harmonic's power above what sounded there around the press (a
        // dial tone's skirt, a hum's harmonics); the gaps as they are, so
        // that noise gives no contrast.
        for (std::size_t b = 0; b < above.size(); ++b) above[b] = row[b] - around.row[b];
        const double weaker = std::min(p.low(k), p.high(k));
        for (std::size_t u = 0; u < fundamentals.size(); ++u) {
            Fundamental& fundamental = fundamentals[u];
            const int m = fundamental.m, n = fundamental.n;
            // The fundamental, within the tolerance, whose harmonics hold the
            // most in this frame (a voice glides from frame to frame).
            double best = -1, bestF = 0;
            int count = 0;
            for (std::size_t t = u * (2 * Steps + 1); t < (u + 1) * (2 * Steps + 1); ++t) {
                double teeth = 0;
                for (std::size_t i = tried[t]; i < tried[t + 1]; ++i) {
                    const Tooth& tooth = teethAt[i];
                    teeth += std::max(0.0, above[tooth.bin] * (1 - tooth.part) + above[tooth.bin + 1] * tooth.part);
                }
                if (teeth > best) {
                    best = teeth;
                    bestF = triedBin[t];
                    count = static_cast<int>(tried[t + 1] - tried[t]);
                }
            }
            if (count == 0) continue;
            double between = 0;
            for (int h = 1; (h + 0.5) * bestF <= to; ++h) {
                if (h == m || h == n || h * bestF < from || nearTone(h * bestF)) continue;
                for (const double half : {h - 0.5, h + 0.5}) {
                    if (half * bestF >= from && !nearTone(half * bestF)) {
                        between += 0.5 * ValueAt(row, layout.firstBin, half * bestF);
                    }
                }
            }
            // What lies far below the weaker tone does not count: in a quiet
            // frame the gaps hold nothing but the tones' leakage.
            fundamental.contrasts.push_back(
                static_cast<float>(10 * std::log10(best / (between + count * floor * weaker) + 1e-30)));
            fundamental.levels.push_back(static_cast<float>(10 * std::log10(best / count / weaker + 1e-30)));
        }
    }
    Harmonics most{NoHarmonics, NoHarmonics};
    for (Fundamental& fundamental : fundamentals) {
        if (!fundamental.contrasts.empty() && Middle(fundamental.contrasts) > most.contrastDb) {
            most = {Middle(fundamental.contrasts), Middle(fundamental.levels)};
        }
    }
    return most;
}

Steadiness AroundTones(const PressFrames& p, const std::vector<float>& spectrum, int counted, int lowBin, int highBin,
                       const Surroundings& around)
{
    const FrameLayout& layout = p.layout;
    const int lobe = LobeBins(layout);
    double inPress = 0, inContext = 0, peak = 0;
    std::vector<float> context;
    for (int j = layout.wideBand[0]; j <= layout.wideBand[1]; ++j) {
        const auto b = static_cast<std::size_t>(j - layout.firstBin);
        if (std::abs(j - lowBin) > lobe && std::abs(j - highBin) > lobe) {
            inPress += spectrum[b] / std::max(counted, 1);
            inContext += around.row[b];
        }
        if (j > layout.wideBand[0] && j < layout.wideBand[1]) peak = std::max(peak, around.three(j, layout.firstBin));
        context.push_back(static_cast<float>(around.row[b]));
    }
    const double flat = 3 * Middle(context);
    return {std::abs(10 * std::log10(std::max(inPress, 1e-30) / std::max(inContext, 1e-30))),
            10 * std::log10(std::max(peak, 1e-30) / std::max(flat, 1e-30))};
}

}  // namespace tonehark
