#pragma once

// What is measured of each key (and of each press that nearly made one),
// as the listeners of the analysis hear it.

#include <cstdint>
#include <optional>

namespace tonehark {

// A key's tones as measured over the steady part of its press (KeyMeasure).
struct KeyMeasures {
    double lowHz = 0;  // each tone's frequency
    double highHz = 0;
    double lowDbfs = 0;  // each tone's level: 0 dBFS is a sine whose peaks reach full scale
    double highDbfs = 0;
    // The two tones' power against everything else in 300-3400 Hz while
    // they sounded.
    double snrDb = 0;
    // The silence before the key: samples from the end of the key before it
    // on the same channel to its start; none for the first.
    std::optional<std::int64_t> pause;

    bool operator==(const KeyMeasures&) const = default;
};

// The rules that a press may fail, each with a measure of its own (the
// README's "How a key is recognised" tells them).
enum class PressRule {
    Duration,        // its tones lasted `value` ms, at least `limit`
    Floor,           // the tone `tone` was at `value` dBFS, at least `limit`
    Twist,           // its tones were `value` dB apart, at most `limit`
    Echo,            // the key before it again, `value` dB weaker: an echo from `limit` dB on
    Tuning,          // the tone `tone` was `value` % off, at most `limit`
    GroupShare,      // the tone `tone` held `value` % of its group's band, at least `limit`
    RunnerUp,        // another tone of the group of `tone` was only `value` dB below it, at least `limit`
    Clean,           // `value` clean frames, at least `limit`
    SteadyNoise,     // few frames, in noise that changed `value` dB around it, at most `limit`
    UnderSpeech,     // its tones `value` dB above what sounded at their frequencies, at least `limit`
    SpeechTogether,  // under speech, its tones began or ended `value` ms apart, at most `limit`
    SpeechFrames,    // under speech, `value` frames, at least `limit`
    New,             // its tones `value` dB above what sounded there before and after it, at least `limit`
    Together,        // its tones began or ended `value` ms apart, at most `limit`
    NotesTogether,   // among notes, its tones began or ended `value` ms apart, at most `limit`
    Drowned,         // its weaker tone `value` dB above the loudest sound around it, at least `limit`
    Harmonic,        // the other harmonics of a voice `value` dB above their gaps, at most `limit`
};

// A press that nearly made a key (both tones of one key for
// KeyDetector::NearMissMs or more) and the rule that rejected it.
struct RejectedPress {
    char key = 0;
    std::int64_t start = 0;  // where its tones began and ended, in stream samples
    std::int64_t end = 0;
    int channel = 0;  // that heard it (1 for the first); 0 where none is told
    PressRule rule = PressRule::Duration;
    double value = 0;  // the rule's measure and its limit (PressRule)
    double limit = 0;
    int tone = -1;  // the rule's tone where it has one: 0 the low, 1 the high
    KeyMeasures measures;
};

}  // namespace tonehark
