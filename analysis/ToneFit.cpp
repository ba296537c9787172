#include "analysis/ToneFit.h"

#include "analysis/KeyFrames.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tonehark {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Two doubles, or four floats, side by side, which the processor adds and
// multiplies at once.
using Pair = double __attribute__((vector_size(16)));
using Four = float __attribute__((vector_size(16)));

// The steady part begins and ends this far inside the frames' edges, which
// lie within 1.6 ms of the tones' (in noise 20 dB below them too) ...
constexpr double MarginMs = 4;
// ... and the tones' edges are looked for this far either side of them.
constexpr double SearchMs = 3;
// The two halves of the steady part that give the frequencies and levels
// are at most this long each: 0.2 s tell a frequency to a few hundredths of
// a hertz. A longer press has its end fitted on its last samples as well.
constexpr double HalfMostMs = 100;
constexpr double TailMs = 25;
// The edges are placed as the samples show them where the tones stand this
// far above everything else in 300-3400 Hz, and the frames' edges are kept
// where they stand less than FoggyDb above it; in between, the place moves
// from the one to the other as the tones stand clearer, so that it never
// jumps with a small change in the sound.
constexpr double ClearDb = 10;
constexpr double FoggyDb = 6;

// The sum of cos(x n) over `length` points n placed symmetrically about 0.
double Dirichlet(double x, int length)
{
    const double half = std::sin(x / 2);
    if (std::abs(half) < 1e-12) return length;
    return std::sin(x * length / 2) / half;
}

// What a window of samples correlates with: each tone's frequency, as
// sum x(n) e^(-i w n') about the window's middle, and the samples' sum.
struct Correlations {
    std::array<std::complex<double>, 2> tone{};
    double sum = 0;
};

// Least squares of a cos(w n') + b sin(w n') for each tone, and a constant,
// over a window of `length` samples, n' counted from its middle. The
// cosines and the sines are apart by symmetry, so two small systems, whose
// matrices (the sums of the products of those functions) are the same for
// every window of that length.
struct WindowFit {
    std::array<double, 2> a{}, b{};
    double dc = 0;
};

struct Normal {
    Normal(const std::array<double, 2>& w, int length)
    {
        const auto n = static_cast<double>(length);
        const double twiceLow = Dirichlet(2 * w[0], length), twiceHigh = Dirichlet(2 * w[1], length);
        const double minus = Dirichlet(w[0] - w[1], length), plus = Dirichlet(w[0] + w[1], length);
        const double low = Dirichlet(w[0], length), high = Dirichlet(w[1], length);
        // The cosines and the constant, inverted (Cramer's rule) ...
        const double m[3][3] = {{0.5 * (n + twiceLow), 0.5 * (minus + plus), low},
                                {0.5 * (minus + plus), 0.5 * (n + twiceHigh), high},
                                {low, high, n}};
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (std::abs(det) > 1e-9 * n * n * n) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    // The cofactor of m[j][i] over the determinant.
                    const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                    even[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
                }
            }
        }
        // ... and the sines.
        const double s00 = 0.5 * (n - twiceLow), s11 = 0.5 * (n - twiceHigh), s01 = 0.5 * (minus - plus);
        const double sdet = s00 * s11 - s01 * s01;
        if (std::abs(sdet) > 1e-9 * n * n) {
            odd = {s11 / sdet, -s01 / sdet, s00 / sdet};
        }
    }

    WindowFit solve(const Correlations& c) const
    {
        WindowFit fit;
        const double r[3] = {c.tone[0].real(), c.tone[1].real(), c.sum};
        double solved[3] = {};
        for (int i = 0; i < 3; ++i) {
            solved[i] = even[i][0] * r[0] + even[i][1] * r[1] + even[i][2] * r[2];
        }
        fit.a = {solved[0], solved[1]};
        fit.dc = solved[2];
        // sum x sin(w n') is minus the imaginary part.
        const double y0 = -c.tone[0].imag(), y1 = -c.tone[1].imag();
        fit.b = {odd[0] * y0 + odd[1] * y1, odd[1] * y0 + odd[2] * y1};
        return fit;
    }

    double even[3][3] = {};
    std::array<double, 3> odd{};
};

// The correlations of two windows of `length` samples each, beginning at
// `first[0]` and `first[1]`, with the tones at w: the Goertzel recurrence,
// the four of them side by side.
std::array<Correlations, 2> Correlate(const FrameAnalysis& frames, const std::array<std::int64_t, 2>& first,
                                      int length, const std::array<double, 2>& w)
{
    const std::int16_t* x0 = frames.sample(first[0]);
    const std::int16_t* x1 = frames.sample(first[1]);
    // The four recurrences (each window's two tones) side by side, in single
    // precision, which holds a window's sums to a part in ten thousand; and
    // each window's sum.
    const float low = static_cast<float>(2 * std::cos(w[0])), high = static_cast<float>(2 * std::cos(w[1]));
    const Four k = {low, high, low, high};
    Four p = {0, 0, 0, 0}, q = {0, 0, 0, 0};
    std::int64_t sum0 = 0, sum1 = 0;
    for (int j = 0; j < length; ++j) {
        const auto a = static_cast<float>(x0[j]), b = static_cast<float>(x1[j]);
        const Four next = Four{a, a, b, b} + k * p - q;
        q = p;
        p = next;
        sum0 += x0[j];
        sum1 += x1[j];
    }
    const double p00 = p[0], q00 = q[0], p01 = p[1], q01 = q[1], p10 = p[2], q10 = q[2], p11 = p[3], q11 = q[3];
    // sum x(j) e^(-iwj) = e^(-iw(L-1)) (s[L-1] - e^(-iw) s[L-2]); about the
    // middle, times e^(iw(L-1)/2).
    const auto about = [&](double last, double before, double omega) {
        const std::complex<double> x = std::polar(1.0, -omega * (length - 1)) * (last - std::polar(1.0, -omega) * before);
        return x * std::polar(1.0, omega * (length - 1) / 2);
    };
    std::array<Correlations, 2> c;
    c[0].tone = {about(p00, q00, w[0]), about(p01, q01, w[1])};
    c[1].tone = {about(p10, q10, w[0]), about(p11, q11, w[1])};
    c[0].sum = static_cast<double>(sum0);
    c[1].sum = static_cast<double>(sum1);
    return c;
}

// A tone as a fit shows it about a window's middle: A cos(w (n - middle) + phase).
struct Local {
    double amplitude;
    double phase;
};
Local LocalTone(const WindowFit& fit, std::size_t t)
{
    return {std::hypot(fit.a[t], fit.b[t]), -std::atan2(fit.b[t], fit.a[t])};
}

// The two tones near one edge, as a window's fit shows them: the model
// that the samples on the edge's tone side follow.
struct EdgeModel {
    std::array<double, 2> w{};
    std::array<Local, 2> tone{};
    double middle = 0;  // the window's middle, in stream samples
    double dc = 0;
};

// Where the tones of `model` begin (rising) or end, between lo and hi (both
// included), on the tone's side of which the samples follow the model: the
// place of a step in the model's amplitude from nothing to all of it that
// the samples correlate with as much as they do (sum of (x - dc) s over the
// range, s the model's value). Each sample counts by its share, so that the
// place moves as little as the samples do; where the tones rise or fall over
// a few samples, it lies where they reach half their amplitude.
double Step(const FrameAnalysis& frames, const EdgeModel& model, std::int64_t lo, std::int64_t hi, bool rising)
{
    // Each tone by its own recurrence (the two side by side), from the end
    // of the range that lies on the tone's side.
    const std::int64_t from = rising ? hi : lo;
    const double dir = rising ? -1.0 : 1.0;
    Pair now{}, next{}, k{};
    for (int t = 0; t < 2; ++t) {
        const auto u = static_cast<std::size_t>(t);
        const double angle = model.w[u] * (static_cast<double>(from) - model.middle) + model.tone[u].phase;
        now[t] = model.tone[u].amplitude * std::cos(angle);
        next[t] = model.tone[u].amplitude * std::cos(angle + dir * model.w[u]);
        k[t] = 2 * std::cos(model.w[u]);
    }
    const auto count = static_cast<std::size_t>(hi - lo + 1);
    std::vector<double> energy(count);
    double correlation = 0;
    const std::int16_t* x = frames.sample(from);
    const std::ptrdiff_t step = rising ? -1 : 1;
    for (std::size_t i = 0; i < count; ++i, x += step) {
        const double s = now[0] + now[1];
        correlation += (*x - model.dc) * s;
        energy[i] = s * s;
        const Pair after = k * next - now;
        now = next;
        next = after;
    }
    // From the tone's side on, as many samples of the model as hold that much.
    double held = 0;
    double along = static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (held + energy[i] >= correlation) {
            along = static_cast<double>(i) + (correlation - held) / std::max(energy[i], 1e-30);
            break;
        }
        held += energy[i];
    }
    along = std::max(along, 0.0);
    // A rising step begins at the place found; a falling one ends there.
    return rising ? static_cast<double>(hi + 1) - along : static_cast<double>(lo) + along;
}

EdgeModel ModelOf(const WindowFit& fit, const std::array<double, 2>& w, std::int64_t first, int length)
{
    EdgeModel model;
    model.w = w;
    model.tone = {LocalTone(fit, 0), LocalTone(fit, 1)};
    model.middle = static_cast<double>(first) + (length - 1) / 2.0;
    model.dc = fit.dc;
    return model;
}

}  // namespace

ToneFit FitTones(const FrameAnalysis& frames, std::int64_t start, std::int64_t end, const std::array<double, 2>& hz,
                 bool held, double snrDb)
{
    ToneFit result;
    result.start = start;
    result.end = end;
    result.hz = hz;
    const double rate = frames.layout().rate;
    const auto samples = [&](double ms) { return static_cast<std::int64_t>(std::lround(ms * rate / 1000)); };
    const std::int64_t length = end - start;
    const std::int64_t margin = std::min(samples(MarginMs), length / 4);
    const std::int64_t oldest = frames.oldestSample(), last = frames.sampleEnd() - 1;
    const std::int64_t a = std::max(start + margin, oldest);
    const std::int64_t b = std::min(end - margin, last + 1);
    const auto half = static_cast<int>(std::min((b - a) / 2, samples(HalfMostMs)));
    if (half < samples(2.5)) {
        return result;
    }

    // Each tone in each half, fitted at the frequency that the frames show.
    std::array<double, 2> w0{};
    for (std::size_t t = 0; t < 2; ++t) w0[t] = TwoPi * hz[t] / rate;
    const std::array<std::int64_t, 2> first{a, a + half};
    const std::array<Correlations, 2> c = Correlate(frames, first, half, w0);
    const Normal normal(w0, half);
    const std::array<WindowFit, 2> fits{normal.solve(c[0]), normal.solve(c[1])};

    // A steady tone's phase turns by w from sample to sample: the turn from
    // one half's middle to the other's, less what w0 gives, is what w is off.
    std::array<double, 2> w{};
    for (std::size_t t = 0; t < 2; ++t) {
        const Local early = LocalTone(fits[0], t), late = LocalTone(fits[1], t);
        const double off = std::remainder(late.phase - early.phase - w0[t] * half, TwoPi) / half;
        w[t] = w0[t] + off;
        // A tone off the frequency fitted loses what the window's kernel
        // loses there.
        const double kept = Dirichlet(off, half) / half;
        const double power = (early.amplitude * early.amplitude + late.amplitude * late.amplitude) / 2;
        result.hz[t] = w[t] * rate / TwoPi;
        result.amplitude[t] = std::sqrt(power) / std::max(kept, 0.1) / 32768.0;
    }
    result.fitted = true;

    // The edges, each found with the tones near it: the first half's fit at
    // the start, the second's (or a fit of the last samples) at the end;
    // where the tones stand clear of what else sounds (in noise as loud as
    // them, what the samples show of an edge moves with every sample, and
    // the frames' edges are kept).
    const double trust = std::clamp((snrDb - FoggyDb) / (ClearDb - FoggyDb), 0.0, 1.0);
    const auto place = [&](std::int64_t rough, double at) {
        const auto from = static_cast<double>(rough);
        return static_cast<std::int64_t>(std::lround(from + trust * (at - from)));
    };
    if (trust <= 0) {
        return result;
    }
    const std::int64_t search = samples(SearchMs);
    if (start - search >= oldest) {
        EdgeModel model = ModelOf(fits[0], w, first[0], half);
        for (std::size_t t = 0; t < 2; ++t) {
            model.tone[t].amplitude /= std::max(Dirichlet(w[t] - w0[t], half) / half, 0.1);
        }
        result.start = place(start, Step(frames, model, start - search, std::min(start + search, first[1] - 1), true));
    }
    if (!held && end + search <= last) {
        EdgeModel model;
        if (b - (first[1] + half) <= samples(TailMs)) {
            model = ModelOf(fits[1], w, first[1], half);
            for (std::size_t t = 0; t < 2; ++t) {
                model.tone[t].amplitude /= std::max(Dirichlet(w[t] - w0[t], half) / half, 0.1);
            }
        } else {
            // A long press: its last samples fitted at the frequencies found.
            const auto tail = static_cast<int>(samples(TailMs));
            const std::int64_t from = b - tail;
            const std::array<Correlations, 2> ct = Correlate(frames, {from, from}, tail, w);
            model = ModelOf(Normal(w, tail).solve(ct[0]), w, from, tail);
        }
        result.end = place(end, Step(frames, model, std::max(end - search, first[0] + half), end + search, false));
    }
    return result;
}

}  // namespace tonehark
