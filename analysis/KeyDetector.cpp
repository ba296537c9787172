#include "analysis/KeyDetector.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

const std::array<KeyTone, 16> KeyTones{{
    {'0', 88, 123}, {'1', 65, 113}, {'2', 65, 123}, {'3', 65, 136},
    {'4', 71, 113}, {'5', 71, 123}, {'6', 71, 136}, {'7', 79, 113},
    {'8', 79, 123}, {'9', 79, 136}, {'*', 88, 113}, {'#', 88, 136},
    {'A', 65, 152}, {'B', 71, 152}, {'C', 79, 152}, {'D', 88, 152},
}};

namespace {

// The nominal frequencies of the two tone groups, in the order of their bins
// in the key table.
constexpr std::array<double, 4> LowGroupTones{697, 770, 852, 941};
constexpr std::array<double, 4> HighGroupTones{1209, 1336, 1477, 1633};
constexpr std::array<int, 4> LowGroupBins{65, 71, 79, 88};
constexpr std::array<int, 4> HighGroupBins{113, 123, 136, 152};

// A tone is looked for within this share of its nominal frequency: the
// tolerance of a sender (1.5 %) plus the width of a bin.
constexpr double BandTolerance = 0.018;
// A key's tone must hold at least this share of the strongest tone energy of
// its group, or the leakage of a neighbour would pass as a key of its own.
constexpr double GroupDominance = 0.5;
// A key's two tones must hold at least this share of the block's energy, or
// noise and speech would pass.
constexpr double ToneConcentration = 0.65;

double Power(const Spectrum& OutData, const Spectrum& ImagOut, int j)
{
    const double re = OutData[j];
    const double im = ImagOut[j];
    return re * re + im * im;
}

// Power of bin j together with its mirror image 1024 - j.
double BinPower(const Spectrum& OutData, const Spectrum& ImagOut, int j)
{
    return Power(OutData, ImagOut, j) + Power(OutData, ImagOut, FftLength - j);
}

// Energy of a tone: the strongest bin of its band (the lowest one on a tie)
// and its two neighbours, as far as they lie in the band, so that a tone is
// measured wherever within its tolerance it lies.
double ToneEnergy(const Spectrum& OutData, const Spectrum& ImagOut, const ToneBand& band)
{
    int peak = band.first;
    double peakPower = BinPower(OutData, ImagOut, peak);
    for (int j = band.first + 1; j <= band.last; ++j) {
        const double power = BinPower(OutData, ImagOut, j);
        if (power > peakPower) {
            peak = j;
            peakPower = power;
        }
    }
    double energy = 0;
    for (int j = std::max(peak - 1, band.first); j <= std::min(peak + 1, band.last); ++j) {
        energy += BinPower(OutData, ImagOut, j);
    }
    return energy;
}

template <std::size_t N>
std::array<ToneBand, N> BandsOf(const std::array<double, N>& tones)
{
    std::array<ToneBand, N> bands{};
    for (std::size_t i = 0; i < N; ++i) bands[i] = BandOf(tones[i]);
    return bands;
}

// What the key tests need of one group's four tones, worked out once a
// block: the level at each tone's table bin, each tone's energy, and the
// strongest energy.
struct GroupMeasures {
    GroupMeasures(const Spectrum& OutData, const Spectrum& ImagOut, const std::array<int, 4>& groupBins,
                  const std::array<ToneBand, 4>& bands)
        : bins(groupBins)
    {
        for (std::size_t i = 0; i < bins.size(); ++i) {
            level[i] = BinLevel(OutData, bins[i]);
            energy[i] = ToneEnergy(OutData, ImagOut, bands[i]);
            strongest = std::max(strongest, energy[i]);
        }
    }

    std::size_t slot(int bin) const
    {
        return static_cast<std::size_t>(std::find(bins.begin(), bins.end(), bin) - bins.begin());
    }

    std::array<int, 4> bins;
    std::array<double, 4> level{};
    std::array<double, 4> energy{};
    double strongest = 0;
};

}  // namespace

ToneBand BandOf(double frequency)
{
    const double bin = frequency * FftLength / CaptureRate;
    return {static_cast<int>(std::floor((1 - BandTolerance) * bin)),
            static_cast<int>(std::ceil((1 + BandTolerance) * bin))};
}

const std::array<ToneBand, 4>& LowGroupBands()
{
    static const std::array<ToneBand, 4> bands = BandsOf(LowGroupTones);
    return bands;
}

const std::array<ToneBand, 4>& HighGroupBands()
{
    static const std::array<ToneBand, 4> bands = BandsOf(HighGroupTones);
    return bands;
}

double BinLevel(const Spectrum& OutData, int k)
{
    return std::sqrt(std::fabs(static_cast<double>(OutData[k]))) +
           std::sqrt(std::fabs(static_cast<double>(OutData[FftLength - 1 - k])));
}

void KeyDetector::DetectKeys(const Spectrum& OutData, const Spectrum& ImagOut, DecodedText& Text1)
{
    Threshold = RoundToInt32(std::sqrt(std::fabs(static_cast<double>(OutData[0]))) * 1.5);
    const double threshold = Threshold;

    // Leakage of one strong tone reaches every other tone bin of a block, so a
    // level above the threshold alone does not make a key; the group and
    // energy tests below are what rule out the neighbours, noise and speech.
    const GroupMeasures lowGroup(OutData, ImagOut, LowGroupBins, LowGroupBands());
    const GroupMeasures highGroup(OutData, ImagOut, HighGroupBins, HighGroupBands());
    double blockEnergy = 0;
    for (int j = 1; j < FftLength; ++j) {
        blockEnergy += Power(OutData, ImagOut, j);
    }

    for (std::size_t i = 0; i < KeyTones.size(); ++i) {
        const KeyTone& row = KeyTones[i];
        const std::size_t lo = lowGroup.slot(row.LowBin);
        const std::size_t hi = highGroup.slot(row.HighBin);
        const double low = lowGroup.level[lo];
        const double high = highGroup.level[hi];
        const bool aboveThreshold = low > threshold && high > threshold;
        const double lowEnergy = lowGroup.energy[lo];
        const double highEnergy = highGroup.energy[hi];
        const bool dominatesItsGroups = lowEnergy >= GroupDominance * lowGroup.strongest &&
                                        highEnergy >= GroupDominance * highGroup.strongest;
        const bool tonesConcentrated = lowEnergy + highEnergy >= ToneConcentration * blockEnergy;

        if (!(aboveThreshold && dominatesItsGroups && tonesConcentrated)) {
            KeyLatch[i] = 0;
        } else if (KeyLatch[i] == 0) {
            Text1.append(row.Key);
            KeyLatch[i] = 1;
        }
    }
}

}  // namespace tonehark
