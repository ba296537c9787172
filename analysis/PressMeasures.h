#pragma once

// What the frames show of one press and of what sounds around it: the
// measures that the press rules (KeyPress) weigh.

#include "analysis/KeyFrames.h"
#include "analysis/KeyPress.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tonehark {

// A press and the frames kept around it.
struct PressFrames {
    PressFrames(const FrameAnalysis& frames, const Candidates& candidates, const Press& press);

    // Whether the press's key passed the loose test in frame k.
    bool passed(std::int64_t k) const;
    // Whether a key passed in frame k or in a frame within two of it; or
    // the press's own key, a pause away, in a frame whose window overlaps
    // frame k's (a press of the same key sent again).
    bool nearKey(std::int64_t k) const;
    // Whether in a frame from `from` to `to` either of the press's tones fell
    // PauseLevel below the strongest it was (a pause).
    bool pauseBetween(std::int64_t from, std::int64_t to) const;
    double low(std::int64_t k) const { return frames.measures(k).tone[static_cast<std::size_t>(press.low)]; }
    double high(std::int64_t k) const { return frames.measures(k).tone[static_cast<std::size_t>(press.high)]; }
    // Whether frame k holds the press whole: the key passed, both tones at
    // least half their typical powers `low` and `high` (within 3 dB).
    bool whole(std::int64_t k, double low, double high) const
    {
        return passed(k) && this->low(k) >= 0.5 * low && this->high(k) >= 0.5 * high;
    }

    const FrameAnalysis& frames;
    const Candidates& candidates;
    const Press& press;
    const FrameLayout& layout;
    std::int64_t oldest;  // the oldest frame kept
    std::int64_t newest;
    std::int64_t first;   // the first frame of the press still kept
};

// The tones' typical power over the frames in which the key passed: the
// upper quartile, which a burst over some of them does not lower. False
// when no such frame is kept.
bool TypicalPowers(const PressFrames& p, double& low, double& high);

// Where the press's tones began and ended, in stream samples: where a
// frame's middle meets the edge of a steady tone, half of the window holds
// it, and the tones' amplitudes are half their typical ones. The outermost
// such places within a frame of the press, so that an interruption inside it
// does not shorten it, but not across a pause, where a neighbouring press of
// the same key may be. A held press ends at the newest frame.
void Edges(const PressFrames& p, double low, double high, bool held, std::int64_t& start, std::int64_t& end);

// How far apart the two tones began, and ended (0 when held), in ms: each
// tone's own edge, where its amplitude is half its typical one.
void Asynchrony(const PressFrames& p, double low, double high, bool held, double& onsetMs, double& offsetMs);

// What sounds around a press: the mean power of the frames within `reachMs`
// before its start and after its end that hold none of it and no other key
// (a neighbouring key counts as quiet); three times as far back when fewer
// than four such frames are found (between fast keys).
struct Surroundings {
    std::vector<double> row;  // mean power of each kept bin
    int frames = 0;
    double low = 0;   // the mean power at the press's tones
    double high = 0;
    double lowMedian = 0;  // the median over the frames of the power at the press's tones
    double highMedian = 0;
    // The same medians over the frames before the press ([0]) and after it
    // ([1]), and how many frames each side has.
    std::array<double, 2> sideLow{}, sideHigh{};
    std::array<int, 2> sideFrames{};
    double three(int bin, int firstBin) const;
};
Surroundings Around(const PressFrames& p, std::int64_t start, std::int64_t end, bool held, double reachMs);

// The press's spectrum: the frames in which the key passed with both tones
// within 3 dB of their typical power, summed, so that the splatter of a
// frame that holds only the start or the end of a tone is left out.
std::vector<float> PressSpectrum(const PressFrames& p, double low, double high, int& counted);

// The frames in which the key passed and stood clean: no peak outside the
// two tones' main lobes (a voice's or an instrument's other harmonics) within
// `share` of the weaker tone, once what sounds around the press is taken
// away, counting only peaks above `gate`.
int CleanFrames(const PressFrames& p, int lowBin, int highBin, const Surroundings& around, double gate, double share,
                int& looked);

// How clearly the press's frames show the other harmonics of a fundamental
// of which its two tones (at lowHz and highHz) would be two harmonics, as a
// voice's or an instrument's are: for each fundamental between minHz and
// maxHz whose harmonics m and n lie at the two tones (within `tolerance`),
// the power of its other harmonics in the keys' band (above what sounds
// around the press) against the power halfway between them, in dB, per frame
// (PressSpectrum's frames); the median over the frames, the most over the
// fundamentals. NoHarmonics when no fundamental fits.
struct HarmonicSearch {
    double minHz;
    double maxHz;
    double tolerance;
    double floorDb;  // power this far below the weaker tone counts as none
};
inline constexpr double NoHarmonics = -100;
struct Harmonics {
    double contrastDb;
    double levelDb;  // the mean harmonic's power against the weaker tone's (median over the frames)
};
Harmonics HarmonicContrast(const PressFrames& p, const Surroundings& around, double low, double high, double lowHz,
                           double highHz, const HarmonicSearch& search);

// Whether what sounds beside a press is steady, as noise is: how far (dB,
// either way) the keys' band outside the tones' main lobes held more or less
// in the press's spectrum (`counted` frames summed) than around it, and how
// far (dB) the strongest peak around the press stood above the median bin.
struct Steadiness {
    double bandDb;
    double peakDb;
};
Steadiness AroundTones(const PressFrames& p, const std::vector<float>& spectrum, int counted, int lowBin, int highBin,
                       const Surroundings& around);

// A tone's main lobe in bins either side: two bins of the unpadded frame.
int LobeBins(const FrameLayout& layout);

}  // namespace tonehark
