#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyFrames.h"
#include "analysis/KeyMeasures.h"
#include "analysis/KeyPress.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tonehark {

// One row of the key table: the key's character and its low-group and
// high-group tones (0-3 and 4-7, as KeyToneHz numbers them).
struct KeyTone {
    char Key;
    int Low;
    int High;
};

// The sixteen keys.
extern const std::array<KeyTone, 16> KeyTones;

// The nominal frequencies of a key's low and high tone, in Hz.
std::pair<double, double> NominalFrequencies(const KeyTone& key);

// Hears when each key was appended and when it stopped sounding, in samples
// counted from the first sample of the stream.
class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void keyAppended(char key, std::int64_t at) = 0;
    virtual void keyReleased(char key, std::int64_t at) = 0;
    // The same as keyAppended, for a recording whose channels are analysed
    // apart: `channel` heard the key (1 for the first).
    virtual void keyAppendedOn(char key, std::int64_t at, int /*channel*/) { keyAppended(key, at); }
    // The key stopped sounding at `at`, and this is what was measured of
    // it: the analysis tells a key's release so. A listener that does not
    // ask for the measures hears keyReleased.
    virtual void keyMeasured(char key, std::int64_t at, const KeyMeasures& /*measures*/) { keyReleased(key, at); }
    // A press that nearly made a key (both tones of one key for NearMissMs
    // or more) was judged no key, at its last judgement, for `press.rule`.
    virtual void pressRejected(const RejectedPress& /*press*/) {}
};

// The loose test of one frame: the row of the one key whose tones stand out
// of their group bands and of the keys' band, or -1. `toneUnit` is the tone
// power of a full-scale sine.
int PassingKey(const FrameMeasures& frame, double toneUnit);
// The row of the key whose tones would pass that test but for their twist
// (more than 9 dB apart), or -1.
int TwistedKey(const FrameMeasures& frame, double toneUnit);

// Decides, frame by frame, which keys were pressed, and appends each key
// once to the decoded text: frames in which a key passes the loose test are
// gathered into presses (bridging short interruptions, split at a pause),
// and each press is judged as a whole (KeyPress) with what sounds before and
// after it, at most about a quarter of a second after it ended, or while it
// is still held once it has lasted HeldMs.
class KeyDetector {
public:
    KeyDetector();

    // Frame i of `frames` is complete.
    void DetectKeys(const FrameAnalysis& frames, std::int64_t i, DecodedText& Text1, KeyListener* listener);
    // The stream has ended: the presses not yet judged are judged on what
    // there is, and a key still held ends at `end`.
    void finish(const FrameAnalysis& frames, std::int64_t end, DecodedText& Text1, KeyListener* listener);
    // A new stream begins; nothing of the old one is kept.
    void restart();

    // Whether a press waits for its judgement or for its end.
    bool waiting() const { return IsOpen || !Closed.empty(); }
    // For a copy that looks ahead (KeyWindows::settle): from now on each
    // press that it releases is also kept for released().
    void keepReleased() { KeepReleased = true; }
    const std::vector<Press>& released() const { return Released; }
    // The stream has paused. A copy of this detector that went on to the
    // end of what has come (as if the stream ended there) released
    // `released`: each of those that this detector has not appended yet is
    // appended now, and each is released now with the end that the copy
    // found; with `sounding`, also a press that this detector still has
    // open, or has not seen begin. When the same press goes on or ends
    // later, neither is told again; a key appended here latches as any
    // other.
    void announce(const std::vector<Press>& released, bool sounding, DecodedText& Text1, KeyListener* listener);

    // The key latch keeps a held key from repeating: 1 from the moment the
    // key was appended until its press has ended, 0 otherwise.
    const std::array<std::int16_t, 16>& keyLatch() const { return KeyLatch; }

    // A press that has lasted this long is judged while it is still held.
    static constexpr double HeldMs = 300;
    // A press whose tones lasted this long or longer and that is judged no
    // key nearly made one (KeyListener::pressRejected).
    static constexpr double NearMissMs = 15;

private:
    void extend(const FrameAnalysis& frames, std::int64_t i);
    void open(const FrameAnalysis& frames, std::int64_t i, int row);
    void close();
    void judge(const FrameAnalysis& frames, Press& press, bool held, DecodedText& Text1, KeyListener* listener);
    void append(Press& press, DecodedText& Text1, KeyListener* listener);
    // Measures a press that has ended, where it is not yet measured.
    void measure(const FrameAnalysis& frames, Press& press);
    // Frames of a key whose tones were too far apart in level to pass
    // (`row`, or -1): while they last, they are a press of their own that is
    // never judged, told as nearly a key once it has ended (tellTwisted).
    void twisted(const FrameAnalysis& frames, std::int64_t i, int row, KeyListener* listener);
    void tellTwisted(const FrameAnalysis& frames, const Press& twist, KeyListener* listener);
    void release(Press& press, KeyListener* listener);
    // Tells `listener` of a press released at `end` with its measures, the
    // pause before it known from the key before.
    void tellReleased(const Press& press, std::int64_t end, KeyMeasures measures, KeyListener* listener);
    // The press of key row `row` that began at frame `first`, open or
    // closed, if this detector has it.
    Press* find(int row, std::int64_t first);

    PressRules Rules;
    std::array<std::int16_t, 16> KeyLatch{};
    tonehark::Candidates Candidates{};
    Press Open;
    bool IsOpen = false;
    std::deque<Press> Closed;  // awaiting their judgement, oldest first
    EchoMemory LastKey;
    // Presses that a look ahead appended before this detector had seen
    // their first frame: such a press is appended and released already.
    std::vector<Press> Announced;
    bool KeepReleased = false;
    std::vector<Press> Released;
    // Where the last key released ended, as its samples show it.
    std::optional<std::int64_t> LastEnd;
    // The run of twisted frames in hand, those that ended and wait to be
    // told, and the last press judged for good (beside which no run is told).
    std::optional<Press> Twist;
    std::deque<Press> TwistsEnded;
    Press LastTold;
};

}  // namespace tonehark
