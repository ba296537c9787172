#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyDetector.h"
#include "analysis/KeyFrames.h"

#include <cstdint>

namespace tonehark {

// The key tests of a stream of blocks, at the capture rate or another: the
// blocks' samples, one after the other, are cut into key frames
// (FrameAnalysis), and the key detector judges them frame by frame. The same
// samples give the same keys and times however they are cut into blocks.
class KeyWindows {
public:
    explicit KeyWindows(int sampleRate = CaptureRate);

    // A new stream begins (a new capture): nothing of the old one counts.
    void restart();

    // Tests the frames that this block (samples 0 to 511 of InData)
    // completes, appending keys to `text`. A listener, if given, hears of
    // each key with where its tones began, and of its release with where
    // they ended.
    void analyse(const SampleBlock& InData, DecodedText& text, KeyListener* listener = nullptr)
    {
        analyse(InData.data(), BlockSamples, text, listener);
    }
    // The same for `count` samples.
    void analyse(const std::int16_t* samples, int count, DecodedText& text, KeyListener* listener = nullptr);
    // The stream has ended: the keys still awaiting their judgement are
    // judged on what there is, and a key still held ends where the stream
    // ended.
    void finish(DecodedText& text, KeyListener* listener = nullptr);

    // Samples analysed since the stream began, at the stream's rate.
    std::int64_t samples() const { return Samples; }
    int sampleRate() const { return Frames.layout().rate; }

    const KeyDetector& keyDetector() const { return Detector; }

private:
    FrameAnalysis Frames;
    KeyDetector Detector;
    std::int64_t Samples = 0;
};

}  // namespace tonehark
