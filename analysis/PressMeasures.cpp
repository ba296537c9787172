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
    for (std::int64_t n = std::max(oldest, k - 2); n <= std::min(newest, k + 2); ++n) {
        if (candidates[static_cast<std::size_t>(n) % FrameAnalysis::Capacity] >= 0) return true;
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
    for (const double ms : {reachMs, 3 * reachMs}) {
        if (around.frames >= 4) break;
        around = Surroundings{std::vector<double>(length, 0.0), 0, 0, 0};
        const auto reach = static_cast<std::int64_t>(ms * p.layout.rate / 1000);
        for (std::int64_t k = p.oldest; k <= p.newest; ++k) {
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
            }
        }
    }
    if (around.frames > 0) {
        for (double& v : around.row) v /= around.frames;
        around.low /= around.frames;
        around.high /= around.frames;
    }
    return around;
}

std::vector<float> PressSpectrum(const PressFrames& p, double low, double high, int& counted)
{
    const auto length = static_cast<std::size_t>(p.frames.rowLength());
    std::vector<float> spectrum(length, 0.0f);
    counted = 0;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.passed(k) && p.low(k) >= 0.5 * low && p.high(k) >= 0.5 * high) {
            const float* r = p.frames.row(k);
            for (std::size_t b = 0; b < length; ++b) spectrum[b] += r[b];
            ++counted;
        }
    }
    return spectrum;
}

int CleanFrames(const PressFrames& p, int lowBin, int highBin, const Surroundings& around, double gate, double share,
                double tonesShare, int& looked)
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
        if (tonesShare > 0) {
            // The other kind of clean: the tones hold this share of the
            // band's power above what sounds around the press.
            double total = 0, tones = 0;
            for (int j = p.layout.wideBand[0]; j <= p.layout.wideBand[1]; ++j) {
                const auto b = static_cast<std::size_t>(j - firstBin);
                const double v = std::max(0.0, r[b] - (around.frames > 0 ? around.row[b] : 0.0));
                total += v;
                if (std::abs(j - lowBin) <= 2 || std::abs(j - highBin) <= 2) tones += v;
            }
            clean += tones >= tonesShare * total ? 1 : 0;
            continue;
        }
        clean += other < share * weaker ? 1 : 0;
    }
    return clean;
}

}  // namespace tonehark
