#pragma once

#include "analysis/KeyFrames.h"
#include "analysis/KeyMeasures.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tonehark {

// One press as the frames show it: the frames in which its key passed the
// loose test, from the first to the last.
struct Press {
    int row = -1;  // of the key table
    int low = 0;   // its tones, as KeyToneHz numbers them
    int high = 4;
    std::int64_t first = 0;  // the first and last frame in which the key passed
    std::int64_t last = 0;
    int passing = 0;          // frames in which it passed
    double strongestLow = 0;  // the strongest each tone was in those frames
    double strongestHigh = 0;
    double sumLow = 0;  // each tone's power summed over those frames
    double sumHigh = 0;
    bool faded = false;  // it ended as its tones faded, not at a pause
    bool appended = false;
    bool judgedHeld = false;
    // Once appended: where its tones began as the samples show them, and
    // (once released) where they ended and what was measured of them.
    std::int64_t shownStart = 0;
    std::int64_t shownEnd = 0;
    bool measured = false;
    KeyMeasures measures;
    // Appended and released while the stream paused (KeyDetector::settle):
    // its release is not told again.
    bool told = false;
    // Where its tones began and ended, in stream samples, once judged, and
    // the two tones' typical power.
    std::int64_t start = 0;
    std::int64_t end = 0;
    double level = 0;
};

// The last key appended, for the echo rule.
struct EchoMemory {
    bool any = false;
    int row = -1;
    std::int64_t end = 0;
    double level = 0;
};

// A frame in which either tone of a press has fallen this far below the
// strongest it was (20 dB) shows a pause: a frame of 25 ms centred in a
// pause of 20 ms or more holds less than that of the tones, one centred in
// an interruption of 12 ms or less holds more.
inline constexpr double PauseLevel = 0.01;

// Which key passed the loose test in each kept frame (-1: none), by frame
// number modulo FrameAnalysis::Capacity.
using Candidates = std::array<std::int8_t, FrameAnalysis::Capacity>;

// The numbers of the press rules; KeyPress.cpp tells why each is so.
struct PressRules {
    double minimumMs = 30;        // the tones last at least this long,
    double cutMinimumMs = 25;     // or this long where the stream's end cuts them
    double floorDbfs = -45;       // each tone at least this loud
    double twistDb = 9;           // the weaker tone at most this far below
    double tuning = 0.02;         // each tone this close to its frequency
    double groupShare = 0.5;      // each tone this much of its group band
    double runnerUpDb = 4.8;      // the next tone of its group this far down
    double harmonicDb = 5;        // other harmonics of the tones' fundamental this far above their gaps
    double harmonicBelowDb = 19;  // and at most this far below the weaker tone ...
    double harmonicMinHz = 85;    // ... for a fundamental from here
    double harmonicMaxHz = 600;   // to here
    double harmonicTolerance = 0.01;  // of which both tones are harmonics this closely,
    double harmonicFloorDb = 30;  // counting nothing this far below the weaker tone
    double cleanShare = 0.1;      // a frame without another peak this strong is clean ...
    double gateAboveNoise = 10;   // (a peak counted this far above the press's median bin)
    int cleanFrames = 3;          // ... and the press has this many clean frames,
    double cleanPart = 0.8;       // or, with fewer, this share of its frames
    double steadyDb = 3;          // where the band beside the tones held within this of its surroundings
    double steadyPeakDb = 10;     // and the surroundings had no peak this far above their median bin;
    int steadyFrames = 4;         // or its tones steady in this many frames:
    double steadyGlideHz = 15;    // neither gliding by more than this from its first frame to its last
    double exactHarmonic = 0.0005;  // no two harmonics of one fundamental within this of it,
    double persistingDb = -5;     // and no other peak through the whole press above this against the weaker tone;
    double newAloneDb = 20;       // or its tones this far above what sounded there
    double speechTogetherMs = 6;  // and beginning and ending together within this
    int speechFrames = 8;         // in this many frames
    double contextMs = 150;       // what sounds around a press: this long either side
    double newDb = 9;             // each tone this far above what sounded at its frequency on one side,
    double newFlatDb = 3;         // or this far where nothing stood out there:
    double newSteadyDb = 12;      // (or its steady tones this far above what sounded at their frequencies)
    double standsOut = 4;         // this much above the median bin around
    double togetherMs = 40;       // the tones begin and end together within this ...
    double togetherAboveDb = 13;  // ... where they stand this far above what sounded there;
    double notesApartMs = 120;    // within this where the tones' frequencies stood out around the press,
    double notesTogetherMs = 15;  // and within this there
    double notesAboveDb = 12;     // where the tones stand less than this above their middle frame
    double notesSteadyDb = 20;    // (their steady parts' edges where the steady tones stand this far above)
    double aboveAroundDb = 2;     // the weaker tone this far above the loudest peak around
    double echoDb = 20;           // a press of the last key's tones this far below it ...
    double echoMs = 300;          // ... and this soon after its end is its echo
};

// Why a press is no key, if it is none.
enum class Finding {
    Key,
    NoFrames,    // none of its frames is kept any more
    Short,       // shorter than minimumMs
    Weak,        // a tone below the floor, or the tones too far apart in level
    Echo,        // the key just before it again, far weaker
    OutOfTune,   // a tone more than `tuning` off its frequency
    NotAlone,    // a tone holds too little of its group's band
    RunnerUp,    // another tone of a group too close to the key's
    Harmonic,    // its tones are two harmonics of a voice's or an instrument's fundamental
    NotClean,    // other peaks beside the tones in too many frames
    NotNew,      // its tones sounded around it as well
    Apart,       // its tones began or ended apart
    Drowned,     // something around it as loud as its tones
};

// The judgement of a press.
struct Verdict {
    Finding finding = Finding::NoFrames;
    std::int64_t start = 0;  // where its tones began and ended, in stream samples
    std::int64_t end = 0;
    double level = 0;        // the two tones' typical power
    double low = 0;          // each tone's
    double high = 0;
    // Each tone's frequency over the press's spectrum (its peak, to a part
    // of a bin), once the tones were found in tune.
    std::array<double, 2> hz{};
    // For a press that is no key: the rule that rejected it, what it
    // measured and the limit (RejectedPress).
    PressRule rule = PressRule::Duration;
    double value = 0;
    double limit = 0;
    int tone = -1;
    bool key() const { return finding == Finding::Key; }
};

// Where the tones of a press that has ended stopped sounding.
std::int64_t PressEnd(const FrameAnalysis& frames, const Candidates& candidates, const Press& press);

// Judges `press` on the frames kept in `frames`. `held`: the press still
// sounds, so nothing after it is known yet.
Verdict JudgePress(const FrameAnalysis& frames, const Candidates& candidates, const Press& press, bool held,
                   const PressRules& rules, const EchoMemory& echo);

}  // namespace tonehark
