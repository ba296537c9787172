#include "analysis/KeyDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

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
// The tone found there must lie within this share of its nominal frequency:
// the tolerance of a sender plus what noise does to the measure. The bands,
// cut at whole bins, reach up to 2.8 % off, where the harmonics of high
// voices often lie.
constexpr double ToneTolerance = 0.02;
// Every other tone of a key's group must stay below this share of the key's
// tone, so that a chord or a voice rich in harmonics is no key at all.
constexpr double GroupDominance = 0.5;
// The weaker of a key's tones must hold at least this share of the stronger
// (9 dB): senders keep within 8 dB, while voiced speech with one strong
// harmonic in a low band has only a weak one in a high band. The levels are
// taken over the strongest bin and two bins either side, the whole main lobe
// of a tone, so that a window that holds only part of a key (whose lobes are
// wider) measures the same twist as one that holds all of it.
const double MaxTwist = std::pow(10.0, -0.9);
constexpr int TwistReach = 2;
// Two neighbouring harmonics of a voice, f and f + d, come with more: f - d
// and f + 2d. A key's tones have none, so the energy around those two
// frequencies, above the floor, must stay below this share of the weaker
// tone. Below 300 Hz lie mains hum and the voice's own fundamental, where
// nothing is told either way, so that neighbour is not looked at.
constexpr double HarmonicNeighbour = 0.1;
constexpr double HarmonicNeighbourFloors = 10.0;
constexpr double LowestNeighbourHz = 300;
// A key's two tones must hold at least this share of the window's energy
// above its noise floor, or speech would pass.
constexpr double ToneConcentration = 0.65;
// And each tone must stand this far above the noise floor's mean bin energy:
// ten times the energy of the three bins that a tone's energy spans.
constexpr double ToneAboveNoise = 10.0 * 3.0;
// The bins 1 ... 511 whose energy the concentration test weighs.
constexpr int FirstBin = 1;
constexpr int LastBin = FftLength / 2 - 1;
constexpr int WeighedBins = LastBin - FirstBin + 1;

template <std::size_t N>
std::array<ToneBand, N> BandsOf(const std::array<double, N>& tones)
{
    std::array<ToneBand, N> bands{};
    for (std::size_t i = 0; i < N; ++i) bands[i] = BandOf(tones[i]);
    return bands;
}

// The energies of one group's four tones, and its one tone that may belong
// to a key: the strongest, provided every other tone of the group stays
// below half of it.
struct GroupMeasures {
    GroupMeasures(const WindowPower& power, const std::array<ToneBand, 4>& bands, const std::array<double, 4>& tones)
    {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            energy[i] = ToneEnergy(power, bands[i]);
            if (energy[i] > energy[strongest]) strongest = i;
        }
        const int peak = PeakBin(power, bands[strongest]);
        const double nominal = tones[strongest];
        frequency = PeakFrequency(power, peak);
        inTune = std::fabs(frequency - nominal) <= ToneTolerance * nominal;
        for (int j = peak - TwistReach; j <= peak + TwistReach; ++j) level += power[j];
        for (std::size_t i = 0; i < bands.size(); ++i) {
            if (i != strongest && !(energy[i] < GroupDominance * energy[strongest])) alone = false;
        }
    }

    double key() const { return energy[strongest]; }

    std::array<double, 4> energy{};
    std::size_t strongest = 0;
    bool alone = true;
    double frequency = 0;  // of the strongest tone, measured
    bool inTune = false;   // that frequency lies within the tolerance
    double level = 0;      // the strongest tone's whole main lobe
};

// The mean energy of a bin of the window's noise: the median bin energy,
// which a few strong tones do not move, over ln 2, the median of white
// noise's exponentially spread bin energies relative to their mean.
double NoiseFloor(const WindowPower& power)
{
    std::array<float, WeighedBins> bins;
    std::copy(power.begin() + FirstBin, power.begin() + LastBin + 1, bins.begin());
    auto middle = bins.begin() + WeighedBins / 2;
    std::nth_element(bins.begin(), middle, bins.end());
    return static_cast<double>(*middle) / std::numbers::ln2;
}

// The energy of the bin nearest `hz` and its two neighbours; nothing where
// no neighbour is looked for.
double EnergyAround(const WindowPower& power, double hz)
{
    const auto bin = static_cast<int>(std::lround(hz * FftLength / CaptureRate));
    if (hz < LowestNeighbourHz || bin + 1 > LastBin) {
        return 0;
    }
    return static_cast<double>(power[bin - 1]) + power[bin] + power[bin + 1];
}

// Whether the key's two tones stand out of what else the window holds: of
// the noise floor, of the rest of the window's energy, and of the harmonics
// that two tones of a voice would come with.
bool StandsOut(const WindowPower& power, const GroupMeasures& low, const GroupMeasures& high)
{
    double total = 0;
    for (int j = FirstBin; j <= LastBin; ++j) total += power[j];
    const double floor = NoiseFloor(power);
    const double aboveNoise = std::max(total - WeighedBins * floor, 1e-30);
    const double weaker = std::min(low.key(), high.key());
    const double spacing = high.frequency - low.frequency;
    const double neighbours = std::max(EnergyAround(power, low.frequency - spacing),
                                       EnergyAround(power, high.frequency + spacing)) -
                              HarmonicNeighbourFloors * floor;
    return low.key() + high.key() >= ToneConcentration * aboveNoise && low.key() >= ToneAboveNoise * floor &&
           high.key() >= ToneAboveNoise * floor && neighbours <= HarmonicNeighbour * weaker;
}

}  // namespace

std::pair<double, double> NominalFrequencies(const KeyTone& key)
{
    const auto low = std::find(LowGroupBins.begin(), LowGroupBins.end(), key.LowBin) - LowGroupBins.begin();
    const auto high = std::find(HighGroupBins.begin(), HighGroupBins.end(), key.HighBin) - HighGroupBins.begin();
    return {LowGroupTones[static_cast<std::size_t>(low)], HighGroupTones[static_cast<std::size_t>(high)]};
}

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

int PeakBin(const WindowPower& power, const ToneBand& band)
{
    int peak = band.first;
    for (int j = band.first + 1; j <= band.last; ++j) {
        if (power[j] > power[peak]) peak = j;
    }
    return peak;
}

double PeakFrequency(const WindowPower& power, int peak)
{
    const double below = std::log(std::max(power[peak - 1], std::numeric_limits<float>::min()));
    const double top = std::log(std::max(power[peak], std::numeric_limits<float>::min()));
    const double above = std::log(std::max(power[peak + 1], std::numeric_limits<float>::min()));
    const double curve = below - 2 * top + above;
    // A peak that is no top (an empty stretch) is taken at its bin.
    const double shift = curve < 0 ? std::clamp(0.5 * (below - above) / curve, -0.5, 0.5) : 0.0;
    return (peak + shift) * CaptureRate / FftLength;
}

double ToneEnergy(const WindowPower& power, const ToneBand& band)
{
    const int peak = PeakBin(power, band);
    double energy = 0;
    for (int j = std::max(peak - 1, band.first); j <= std::min(peak + 1, band.last); ++j) {
        energy += power[j];
    }
    return energy;
}

KeyChanges KeyDetector::DetectKeys(const WindowPower& power, DecodedText& Text1, int sounding)
{
    // At most one key can pass: the strongest tone of each group, when it
    // stands alone in its group, above the floor, within the twist, and
    // out of the noise; the costlier tests come last.
    const GroupMeasures low(power, LowGroupBands(), LowGroupTones);
    const GroupMeasures high(power, HighGroupBands(), HighGroupTones);
    const bool passes = low.alone && high.alone && low.inTune && high.inTune &&
                        std::min(low.key(), high.key()) > ToneFloor &&
                        std::min(low.level, high.level) >= MaxTwist * std::max(low.level, high.level) &&
                        StandsOut(power, low, high);
    int row = -1;
    if (passes) {
        const int lowBin = LowGroupBins[low.strongest];
        const int highBin = HighGroupBins[high.strongest];
        const auto found = std::find_if(KeyTones.begin(), KeyTones.end(), [&](const KeyTone& key) {
            return key.LowBin == lowBin && key.HighBin == highBin;
        });
        row = static_cast<int>(found - KeyTones.begin());
    }
    return Update(row, Text1, sounding);
}

bool KeyDetector::Release(int row)
{
    const auto i = static_cast<std::size_t>(row);
    if (KeyLatch[i] == 0) {
        return false;
    }
    KeyLatch[i] = 0;
    Misses[i] = 0;
    return true;
}

KeyChanges KeyDetector::Update(int passingRow, DecodedText& Text1, int sounding)
{
    KeyChanges changes;
    for (std::size_t i = 0; i < KeyTones.size(); ++i) {
        if (static_cast<int>(i) != passingRow) {
            // A key whose tones are heard still has not been released,
            // whatever one window made of it.
            if (static_cast<int>(i) == sounding) {
                continue;
            }
            if (KeyLatch[i] != 0 && ++Misses[i] >= ReleaseAfter) {
                KeyLatch[i] = 0;
                changes.released |= static_cast<std::uint16_t>(1u << i);
            }
            continue;
        }
        Misses[i] = 0;
        if (KeyLatch[i] == 0) {
            Text1.append(KeyTones[i].Key);
            KeyLatch[i] = 1;
            changes.appended = static_cast<int>(i);
        }
    }
    return changes;
}

}  // namespace tonehark
