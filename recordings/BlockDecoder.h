#pragma once

#include "analysis/Block.h"
#include "analysis/DiscardedText.h"
#include "analysis/KeySpans.h"
#include "analysis/KeyWindows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonehark {

// Runs mono samples through the analysis as the capture loop runs captured
// ones: each sample is rounded to 16 bits, and the samples are cut into key
// frames from the first one (KeyWindows), which gives the same keys however
// they arrive. Every sample is analysed as it comes, the last ones too: a
// recording's end is framed with silence (KeyWindows::finish). At the
// capture rate, 11,025 Hz, the keys are those that capturing the same
// samples gives; other rates are analysed at their own rate, with times in
// samples at it.
class BlockDecoder {
public:
    // `listener`, if given, hears of each key as it is appended and as it
    // is released, while the samples are pushed. Without `keepKeys` the keys
    // are not kept for keys(): what a decoding keeps then stays the same
    // however many keys a long recording holds.
    explicit BlockDecoder(KeyListener* listener = nullptr, int sampleRate = CaptureRate, bool keepKeys = true);

    // Takes samples at full scale 1.0 (a 16-bit sample s is s / 32768).
    void push(const float* samples, std::size_t count);
    // The recording has ended: the part block is analysed, and a key still
    // sounding ends here.
    void finish();
    // The stream has paused: the keys that wait for what follows them are
    // judged on what has come and the `count` samples at `pending`, which a
    // filter before the analysis still holds (KeyWindows::settle).
    void settle(KeyWindows::Pause pause, const float* pending = nullptr, std::size_t count = 0);

    const std::vector<DecodedKey>& keys() const { return Log.spans.keys(); }
    // Samples analysed so far.
    std::int64_t samples() const { return Windows.samples(); }

    // A sample at full scale 1.0 as the 16-bit value the capture would have
    // delivered: the nearest one, ties to even, clipped to the 16-bit range.
    static std::int16_t ToSample(float value);

private:
    // Each key taken down with its times, and passed on as it comes, with
    // the presses that nearly made one.
    class KeyLog : public DiscardedText, public KeyListener {
    public:
        void keyAppended(char key, std::int64_t at) override;
        void keyReleased(char key, std::int64_t at) override;
        void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override;
        void pressRejected(const RejectedPress& press) override;

        KeySpans spans;
        KeyListener* listener = nullptr;
        bool keep = true;
    };

    KeyWindows Windows;
    SampleBlock InData{};  // the samples in hand, rounded
    KeyLog Log;
};

}  // namespace tonehark
