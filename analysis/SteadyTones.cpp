#include "analysis/SteadyTones.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
    // The drift: each half's mean advance.
    const std::size_t half = frames.size() / 2;
    const std::complex<double> first = Advance(p, frames, tone, 0, half + 1);
    const std::complex<double> second = Advance(p, frames, tone, half, frames.size());
    if (first != 0.0 && second != 0.0) {
        steady.driftHz = FromAdvance(std::arg(second), nominal, p.layout) - FromAdvance(std::arg(first), nominal, p.layout);
    }
    return steady;
}

}  // namespace

std::vector<std::int64_t> FullFrames(const PressFrames& p, double low, double high)
{
    std::vector<std::int64_t> frames;
    for (std::int64_t k = p.first; k <= p.press.last; ++k) {
        if (p.passed(k) && p.low(k) >= 0.5 * low && p.high(k) >= 0.5 * high) frames.push_back(k);
    }
    return frames;
}

std::array<SteadyTone, 2> SteadyTones(const PressFrames& p, const std::vector<std::int64_t>& frames)
{
    if (frames.empty()) return {};
    return {Steady(p, frames, p.press.low), Steady(p, frames, p.press.high)};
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
