#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyWindows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// A decoded key: where in the recording it was heard, in samples at 11,025 a
// second from its first sample. `start` is the middle of the detection
// window that appended it; `end` the middle of the first window in which it
// was no longer heard, or the end of what was analysed when the recording
// ended first (unknown until then).
struct DecodedKey {
    char key;
    std::int64_t start;
    std::optional<std::int64_t> end;

    double seconds() const { return static_cast<double>(start) / CaptureRate; }
    std::optional<double> endSeconds() const
    {
        return end ? std::optional<double>(static_cast<double>(*end) / CaptureRate) : std::nullopt;
    }
    bool operator==(const DecodedKey&) const = default;
};

// Runs mono samples at 11,025 Hz through the analysis as the capture loop
// runs captured ones: each sample is rounded to 16 bits, the samples are cut
// into contiguous blocks of 512 from the first one, and the key windows of
// every block are tested. A part block at the end is never analysed, as the
// capture would not have finished it.
class BlockDecoder {
public:
    // Takes samples at full scale 1.0 (a 16-bit sample s is s / 32768).
    void push(const float* samples, std::size_t count);
    // The recording has ended: a key still sounding ends here.
    void finish();

    const std::vector<DecodedKey>& keys() const { return Log.keys; }
    std::int64_t blocks() const { return Blocks; }

    // A sample at full scale 1.0 as the 16-bit value the capture would have
    // delivered: the nearest one, ties to even, clipped to the 16-bit range.
    static std::int16_t ToSample(float value);

private:
    // The decoded text as the key detector sees it: no text is kept, so
    // nothing grows with the recording; each key is taken down with its times.
    class KeyLog : public DecodedText, public KeyListener {
    public:
        std::string text() const override { return {}; }
        void setText(const std::string& /*text*/) override {}
        void append(char /*key*/) override {}
        void keyAppended(char key, std::int64_t at) override;
        void keyReleased(char key, std::int64_t at) override;
        void endAll(std::int64_t at);

        std::vector<DecodedKey> keys;
        std::vector<std::size_t> sounding;  // of keys, still without an end
    };

    KeyWindows Windows;
    SampleBlock InData{};
    KeyLog Log;
    int Filled = 0;
    std::int64_t Blocks = 0;
};

}  // namespace tonehark
