#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyDetector.h"
#include "analysis/KeyEnvelope.h"
#include "analysis/WindowTransform.h"

#include <array>
#include <cstdint>

namespace tonehark {

// Hears when each key was appended and when it stopped sounding, in samples
// counted from the first sample of the stream.
class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void keyAppended(char key, std::int64_t at) = 0;
    virtual void keyReleased(char key, std::int64_t at) = 0;
};

// The key tests of a stream of blocks. A key shorter than a block would
// never fill one, and a pause shorter than a block would never empty one, so
// the keys are tested on windows of 512 samples that end every third of a
// block: 171, 342 and 512 samples into each block, each taking the 512
// samples before that point, across the boundary with the block before.
// Windows that would reach before the stream's first sample are not tested.
//
// The windows are too long to see a short pause between two presses of one
// key, so the tones of the key last appended are also followed in short
// stretches (KeyEnvelope): when they pause and come back, the key's latch is
// cleared, and the next window in which the key passes appends it again.
class KeyWindows {
public:
    // Where in each block the windows end.
    static constexpr std::array<int, 3> WindowEnds{171, 342, 512};

    // A new stream begins (a new capture): its first windows reach back no
    // further than its first sample. The key latches stay as they are.
    void restart();

    // Tests the windows that end in this block (samples 0 to 511 of InData)
    // in order, appending keys to `text`. A listener, if given, hears of
    // each key with the middle of the window that appended it, and of each
    // release with the middle of the first window the key failed in, or
    // where the pause began that ended its press.
    void analyse(const SampleBlock& InData, DecodedText& text, KeyListener* listener = nullptr);

    // Samples analysed since the stream began.
    std::int64_t samples() const { return Samples; }

    const KeyDetector& keyDetector() const { return Detector; }

private:
    void Follow(const std::int16_t* samples, int count, KeyListener* listener);

    WindowTransform Transform;
    KeyDetector Detector;
    KeyEnvelope Envelope;
    WindowPower Power{};
    // The block before and the block in hand, one after the other.
    std::array<std::int16_t, 2 * BlockSamples> Recent{};
    std::int64_t Samples = 0;
    // The middle of the window tested before the one in hand.
    std::int64_t PreviousMiddle = 0;
};

}  // namespace tonehark
