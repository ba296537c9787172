#include "analysis/SteadyTones.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace tonehark {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// The search around the frequency of the mean phase advance, and its step:
// wide enough for what speech beside the tone pulls that mean off by.
constexpr double SearchHz = 6;
constexpr double StepHz = 0.5;

std::complex<double> Phasor(const PressFrames& p, std::int64_t k, int tone)
{
    return std::complex<double>(p.frames.measures(k).phasor[static_cast<std::size_t>(tone)]);
}

// The frequency near `nominal` whose phase advances by `angle` over a hop.
double FromAdvance(double angle, double nominal, const FrameLayout& layout)
{
    const double perHz = TwoPi * layout.hopSamples / layout.rate;
    return nominal + std::remainder(angle - perHz * nominal, TwoPi) / perHz;
}

// The phase advance of `tone` from frame to frame over frames[from ... to),
// as the sum of each frame's phasor times the last one's conjugate (so that
// louder frames count more); 0 when no two of them follow each other.
std::complex<double> Advance(const PressFrames& p, const std::vector<std::int64_t>& frames, int tone, std::size_t from,
                             std::size_t to)
{
    std::complex<double> sum = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (frames[i] == frames[i - 1] + 1) sum += Phasor(p, frames[i], tone) * std::conj(Phasor(p, frames[i - 1], tone));
    }
    return sum;
}

// The power that follows a steady phase at `hz` over the frames.
double Following(const PressFrames& p, const std::vector<std::int64_t>& frames, int tone, double hz)
{
    const std::complex<double> step = std::polar(1.0, -TwoPi * hz * p.layout.hopSamples / p.layout.rate);
    std::complex<double> turn = 1, sum = 0;
    std::int64_t at = frames.front();
    for (const std::int64_t k : frames) {
        for (; at < k; ++at) turn *= step;
        sum += Phasor(p, k, tone) * turn;
    }
    return std::norm(sum);
}

SteadyTone Steady(const PressFrames& p, const std::vector<std::int64_t>& frames, int tone)
{
    SteadyTone steady;
    steady.frames = static_cast<int>(frames.size());
    const std::complex<double> advance = Advance(p, frames, tone, 0, frames.size());
    if (advance == 0.0) return steady;
    const double nominal = KeyToneHz(tone);
    const double guess = FromAdvance(std::arg(advance), nominal, p.layout);
    // The frequency that gathers the most power (the best estimate of a
    // steady tone's frequency in noise), and the top of the parabola through
    // its neighbours.
    const int steps = static_cast<int>(SearchHz / StepHz);
    std::vector<double> power(static_cast<std::size_t>(2 * steps + 1));
    std::size_t best = 0;
    for (std::size_t s = 0; s < power.size(); ++s) {
        power[s] = Following(p, frames, tone, guess + (static_cast<int>(s) - steps) * StepHz);
        if (power[s] > power[best]) best = s;
    }
    double shift = 0;
    if (best > 0 && best + 1 < power.size()) {
        const double curve = power[best - 1] - 2 * power[best] + power[best + 1];
        shift = curve < 0 ? std::clamp(0.5 * (power[best - 1] - power[best + 1]) / curve, -0.5, 0.5) : 0.0;
    }
    steady.hz = guess + (static_cast<double>(best) - steps + shift) * StepHz;
    double energy = 0;
    for (const std::int64_t k : frames) energy += std::norm(Phasor(p, k, tone));
    steady.coherence = energy > 0 ? power[best] / (static_cast<double>(frames.size()) * energy) : 0.0;
    // The glide: the line through the frequencies of each two frames that
    // follow each other, weighted by their amplitudes.
    double weights = 0, meanX = 0, meanY = 0;
    std::vector<std::array<double, 3>> points;  // frame, frequency, weight
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] != frames[i - 1] + 1) continue;
        const std::complex<double> turn = Phasor(p, frames[i], tone) * std::conj(Phasor(p, frames[i - 1], tone));
        const double x = static_cast<double>(frames[i] - frames.front()) - 0.5;
        const double y = FromAdvance(std::arg(turn), nominal, p.layout);
        const double w = std::abs(turn);
        points.push_back({x, y, w});
        weights += w;
        meanX += w * x;
        meanY += w * y;
    }
    if (points.size() >= 2 && weights > 0) {
        meanX /= weights;
        meanY /= weights;
        double xx = 0, xy = 0;
        for (const auto& [x, y, w] : points) {
            xx += w * (x - meanX) * (x - meanX);
            xy += w * (x - meanX) * (y - meanY);
        }
        steady.glideHz = xx > 0 ? xy / xx * static_cast<double>(frames.back() - frames.front()) : 0.0;
    }
    return steady;
}

}  // namespace

double AdvanceHz(const PressFrames& p, const std::vector<std::int64_t>& frames, int tone)
{
    const std::complex<double> advance = frames.empty() ? 0.0 : Advance(p, frames, tone, 0, frames.size());
    return advance == 0.0 ? KeyToneHz(tone) : FromAdvance(std::arg(advance), KeyToneHz(tone), p.layout);
}

std::vector<std::int64_t> FullFrames(const PressFrames& p, double low, double high)
{
    std::vector<std::int64_t> frames;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.whole(k, low, high)) frames.push_back(k);
    }
    return frames;
}

std::array<SteadyTone, 2> SteadyTones(const PressFrames& p, const std::vector<std::int64_t>& frames)
{
    if (frames.empty()) return {};
    return {Steady(p, frames, p.press.low), Steady(p, frames, p.press.high)};
}

void SteadyAsynchrony(const PressFrames& p, const std::vector<std::int64_t>& frames,
                      const std::array<SteadyTone, 2>& tones, bool held, double& onsetMs, double& offsetMs)
{
    const FrameLayout& layout = p.layout;
    std::array<double, 2> rise{}, fall{};
    for (std::size_t t = 0; t < 2; ++t) {
        const int tone = t == 0 ? p.press.low : p.press.high;
        const double advance = TwoPi * tones[t].hz * layout.hopSamples / layout.rate;
        // Each frame's phasor turned back by the steady advance since the
        // first frame, so that the tone's own part keeps one angle.
        const auto along = [&](std::int64_t k) {
            return Phasor(p, k, tone) * std::polar(1.0, -advance * static_cast<double>(k - frames.front()));
        };
        std::complex<double> sum = 0;
        for (const std::int64_t k : frames) sum += along(k);
        const std::complex<double> unit = sum / std::abs(sum);
        const double mean = std::abs(sum) / static_cast<double>(frames.size());
        const auto part = [&](std::int64_t k) { return std::real(along(k) * std::conj(unit)) / mean; };
        std::int64_t k = frames.front();
        while (k > p.oldest && part(k - 1) >= 0.5) --k;
        if (k == p.oldest) {
            rise[t] = static_cast<double>(p.frames.measures(k).centre);
        } else {
            const double a = part(k - 1), b = part(k);
            rise[t] = static_cast<double>(p.frames.measures(k - 1).centre) +
                      std::clamp((0.5 - a) / (b - a), 0.0, 1.0) * layout.hopSamples;
        }
        k = frames.back();
        while (k < p.newest && part(k + 1) >= 0.5) ++k;
        if (k == p.newest) {
            fall[t] = static_cast<double>(p.frames.measures(k).centre);
        } else {
            const double a = part(k), b = part(k + 1);
            fall[t] = static_cast<double>(p.frames.measures(k).centre) +
                      std::clamp((a - 0.5) / (a - b), 0.0, 1.0) * layout.hopSamples;
        }
    }
    const double ms = 1000.0 / layout.rate;
    onsetMs = std::abs(rise[0] - rise[1]) * ms;
    offsetMs = held ? 0 : std::abs(fall[0] - fall[1]) * ms;
}

double SteadyAbove(const PressFrames& p, const std::vector<std::int64_t>& frames,
                   const std::array<SteadyTone, 2>& tones, std::int64_t start, std::int64_t end, bool held,
                   double reachMs)
{
    const FrameLayout& layout = p.layout;
    const auto reach = static_cast<std::int64_t>(reachMs * layout.rate / 1000);
    // Whether frame c and its two neighbours either side are kept and lie
    // before the press (0), after it (1), or neither (-1).
    const auto side = [&](std::int64_t c) {
        if (c - 2 < p.oldest || c + 2 > p.newest || p.nearKey(c) || p.frames.pastEnd(c + 2)) return -1;
        const std::int64_t from = p.frames.measures(c - 2).centre - layout.frameSamples / 2;
        const std::int64_t to = p.frames.measures(c + 2).centre + layout.frameSamples / 2;
        const std::int64_t centre = p.frames.measures(c).centre;
        if (to <= start && centre >= start - reach) return 0;
        if (!held && from >= end && centre <= end + reach) return 1;
        return -1;
    };
    double best = NoSteadyAbove;
    std::array<double, 2> weakest{1e300, 1e300};
    std::array<bool, 2> seen{};
    for (std::size_t t = 0; t < 2; ++t) {
        if (tones[t].hz <= 0) return NoSteadyAbove;
        const int tone = t == 0 ? p.press.low : p.press.high;
        const std::complex<double> step = std::polar(1.0, -TwoPi * tones[t].hz * layout.hopSamples / layout.rate);
        const auto narrow = [&](std::int64_t c) {
            std::complex<double> sum = 0, turn = 1;
            for (std::int64_t j = c - 2; j <= c + 2; ++j, turn *= step) sum += Phasor(p, j, tone) * turn;
            return std::norm(sum) / 25;
        };
        std::vector<double> press;
        for (const std::int64_t k : frames) {
            if (k - 2 >= p.oldest && k + 2 <= p.newest) press.push_back(narrow(k));
        }
        if (press.empty()) return NoSteadyAbove;
        std::nth_element(press.begin(), press.begin() + static_cast<std::ptrdiff_t>(3 * press.size() / 4), press.end());
        const double level = press[3 * press.size() / 4];
        std::array<std::vector<double>, 2> around;
        for (std::int64_t c = p.oldest + 2; c <= p.newest - 2; ++c) {
            const int s = side(c);
            if (s >= 0) around[static_cast<std::size_t>(s)].push_back(narrow(c));
        }
        for (std::size_t s = 0; s < 2; ++s) {
            std::vector<double>& values = around[s];
            if (values.empty()) continue;
            std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
            const double above = 10 * std::log10(level / std::max(values[values.size() / 2], 1e-30));
            weakest[s] = std::min(weakest[s], above);
            seen[s] = true;
        }
    }
    for (std::size_t s = 0; s < 2; ++s) {
        if (seen[s]) best = std::max(best, weakest[s]);
    }
    return best;
}

double PersistingPeak(const PressFrames& p, double low, double high, int lowBin, int highBin)
{
    const FrameLayout& layout = p.layout;
    const auto length = static_cast<std::size_t>(p.frames.rowLength());
    std::vector<float> least(length, std::numeric_limits<float>::max());
    bool any = false;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.low(k) < 0.5 * low || p.high(k) < 0.5 * high) continue;
        const float* row = p.frames.row(k);
        for (std::size_t b = 0; b < length; ++b) least[b] = std::min(least[b], row[b]);
        any = true;
    }
    if (!any) return 0;
    const auto three = [&](int j) {
        const auto b = static_cast<std::size_t>(j - layout.firstBin);
        return static_cast<double>(least[b - 1]) + least[b] + least[b + 1];
    };
    const int lobe = LobeBins(layout);
    double other = 0;
    for (int j = layout.wideBand[0]; j <= layout.wideBand[1]; ++j) {
        if (std::abs(j - lowBin) > lobe && std::abs(j - highBin) > lobe) other = std::max(other, three(j));
    }
    const double weaker = std::min(three(lowBin), three(highBin));
    return 10 * std::log10(std::max(other, 1e-30) / std::max(weaker, 1e-30));
}

bool OneFundamental(double lowHz, double highHz, double minHz, double maxHz, double tolerance)
{
    for (int m = 1; lowHz / m >= minHz; ++m) {
        for (int n = m + 1; highHz / n >= minHz; ++n) {
            const double f0 = (lowHz / m + highHz / n) / 2;
            if (f0 <= maxHz && std::abs(lowHz / m - highHz / n) <= tolerance * f0) return true;
        }
    }
    return false;
}

}  // namespace tonehark
