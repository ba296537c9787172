#include "recordings/Halver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonehark {

namespace {

// The top of the band that the keys' analysis reads.
constexpr double KeptHz = 3420;
// How far the filter keeps out what would fold into that band.
constexpr double AttenuationDb = 70;

// The modified Bessel function of the first kind, order 0, for the Kaiser
// window.
double BesselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

}  // namespace

Halver::Halver(double inputRate)
{
    // A half-band filter is symmetric about a quarter of the rate: it passes
    // up to KeptHz and stops from half the rate less KeptHz, what folds onto
    // the band kept when every second sample goes.
    const double width = 2 * std::numbers::pi * (inputRate / 2 - 2 * KeptHz) / inputRate;
    auto length = static_cast<int>(std::ceil((AttenuationDb - 8) / (2.285 * width))) + 1;
    length += (3 - length % 4 + 4) % 4;  // 4m + 3 taps: the ends fall on zeros of the sine cardinal
    const double beta = 0.1102 * (AttenuationDb - 8.7);
    const int half = length / 2;
    Taps.resize(static_cast<std::size_t>(length));
    double sum = 0;
    for (int n = -half; n <= half; ++n) {
        const double x = n / 2.0;
        const double sinc = n == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = static_cast<double>(n) / half;
        const double tap = 0.5 * sinc * BesselI0(beta * std::sqrt(1 - r * r)) / BesselI0(beta);
        Taps[static_cast<std::size_t>(n + half)] = static_cast<float>(tap);
        sum += tap;
    }
    // Unit gain at no frequency.
    for (float& tap : Taps) tap = static_cast<float>(tap / sum);
    for (int n = 1; n <= half; n += 2) {
        Odd.push_back(Taps[static_cast<std::size_t>(half + n)]);
    }
    Centre = Taps[static_cast<std::size_t>(half)];
    // The first output stands for the first input: the filter reaches half
    // its length before it, into silence.
    Kept.assign(static_cast<std::size_t>(half), 0.0f);
}

void Halver::push(const float* in, std::size_t count, std::vector<float>& out)
{
    Kept.insert(Kept.end(), in, in + count);
    Received += count;
    produce(out);
}

void Halver::finish(std::vector<float>& out)
{
    // Silence after the end, as far as the last output needs.
    Kept.insert(Kept.end(), Taps.size() / 2, 0.0f);
    produce(out);
}

void Halver::produce(std::vector<float>& out)
{
    const std::size_t length = Taps.size();
    const std::size_t half = length / 2;
    const std::size_t total = (Received + 1) / 2;  // outputs the whole input makes
    const std::size_t start = 2 * Produced - Used;  // in Kept, of the next output's reach
    std::size_t count = 0;
    if (start + length <= Kept.size()) {
        count = std::min(total - Produced, (Kept.size() - start - length) / 2 + 1);
    }
    if (count > 0) {
        // The taps are symmetric, and all but the centre's even neighbours
        // are zero: output k is the centre tap times the sample at its
        // centre, plus each odd tap times the two samples an odd distance
        // either side, which all lie between the centres. Apart in two
        // rows, the sums run over many outputs at once.
        Centres.resize(count);
        Between.resize(count + half);
        for (std::size_t k = 0; k < count; ++k) Centres[k] = Kept[start + half + 2 * k];
        for (std::size_t k = 0; k < count + half; ++k) Between[k] = Kept[start + 2 * k];
        const std::size_t from = out.size();
        out.resize(from + count);
        // (The rows and the output do not overlap: the sums run several
        // outputs at a time.)
        float* __restrict y = out.data() + from;
        const float* __restrict centres = Centres.data();
        for (std::size_t k = 0; k < count; ++k) y[k] = Centre * centres[k];
        const std::size_t pairs = Odd.size();
        for (std::size_t j = 0; j < pairs; ++j) {
            // The samples half - (2j + 1) and half + (2j + 1) into the reach.
            const float tap = Odd[j];
            const float* __restrict before = Between.data() + (half - 1) / 2 - j;
            const float* __restrict after = Between.data() + (half + 1) / 2 + j;
            for (std::size_t k = 0; k < count; ++k) y[k] += tap * (before[k] + after[k]);
        }
        Produced += count;
    }
    // What no later output reaches goes.
    const std::size_t drop = std::min(2 * Produced - Used, Kept.size());
    Kept.erase(Kept.begin(), Kept.begin() + static_cast<std::ptrdiff_t>(drop));
    Used += drop;
}

}  // namespace tonehark
