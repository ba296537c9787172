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

constexpr std::array<int, 4> LowGroupBins{65, 71, 79, 88};
constexpr std::array<int, 4> HighGroupBins{113, 123, 136, 152};

// A key's tone must be at least this share of the strongest tone of its group.
constexpr double GroupDominance = 0.7;
// A key's two tones must carry at least this share of the block's energy.
constexpr double ToneConcentration = 0.65;

double Power(const Spectrum& OutData, const Spectrum& ImagOut, int j)
{
    const double re = OutData[j];
    const double im = ImagOut[j];
    return re * re + im * im;
}

// Energy of the four bins around a tone bin (k - 1 ... k + 2) and of their
// mirror images: it covers the pair that the level measures and the nominal
// tones that lie just below a table bin.
double ToneEnergy(const Spectrum& OutData, const Spectrum& ImagOut, int k)
{
    double sum = 0;
    for (int j = k - 1; j <= k + 2; ++j) {
        sum += Power(OutData, ImagOut, j) + Power(OutData, ImagOut, FftLength - j);
    }
    return sum;
}

// What the key tests need of one group's four tone bins, worked out once a
// block: each bin's level and tone energy, and the strongest level.
struct GroupMeasures {
    GroupMeasures(const Spectrum& OutData, const Spectrum& ImagOut, const std::array<int, 4>& groupBins)
        : bins(groupBins)
    {
        for (std::size_t i = 0; i < bins.size(); ++i) {
            level[i] = BinLevel(OutData, bins[i]);
            energy[i] = ToneEnergy(OutData, ImagOut, bins[i]);
            strongest = std::max(strongest, level[i]);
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
    const GroupMeasures lowGroup(OutData, ImagOut, LowGroupBins);
    const GroupMeasures highGroup(OutData, ImagOut, HighGroupBins);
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
        // The key's tones must stand out in their groups, or a neighbour's
        // leakage would pass as a key of its own.
        const bool dominatesGroup = low >= GroupDominance * lowGroup.strongest &&
                                    high >= GroupDominance * highGroup.strongest;
        // The key's tones must carry most of the block's energy, or noise and
        // speech would pass.
        const bool concentrated = lowGroup.energy[lo] + highGroup.energy[hi] >= ToneConcentration * blockEnergy;

        if (!(aboveThreshold && dominatesGroup && concentrated)) {
            KeyLatch[i] = 0;
        } else if (KeyLatch[i] == 0) {
            Text1.append(row.Key);
            KeyLatch[i] = 1;
        }
    }
}

}  // namespace tonehark
