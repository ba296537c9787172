#pragma once

#include "analysis/AudioFFT.h"
#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyDetector.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonehark {

// A decoded key and the block in which it was appended.
struct DecodedKey {
    char key;
    std::int64_t block;  // 0 for the block of samples 0 to 511, and so on

    // The start of that block, in seconds from the start of the recording.
    double seconds() const { return static_cast<double>(block) * BlockSamples / CaptureRate; }
    bool operator==(const DecodedKey&) const = default;
};

// Runs mono samples at 11,025 Hz through the analysis as the capture loop
// runs captured ones: each sample is rounded to 16 bits, the samples are cut
// into contiguous blocks of 512 from the first one, and every block is
// transformed by RunFft and tested by DetectKeys. A part block at the end
// is never analysed, as the capture would not have finished it.
class BlockDecoder {
public:
    BlockDecoder();

    // Takes samples at full scale 1.0 (a 16-bit sample s is s / 32768).
    void push(const float* samples, std::size_t count);

    const std::vector<DecodedKey>& keys() const { return Log.keys; }
    std::int64_t blocks() const { return Blocks; }

    // A sample at full scale 1.0 as the 16-bit value the capture would have
    // delivered: the nearest one, ties to even, clipped to the 16-bit range.
    static std::int16_t ToSample(float value);

private:
    // The decoded text as the key detector sees it: each appended key is
    // taken down with its block, and no text is kept, so nothing grows with
    // the recording.
    class KeyLog : public DecodedText {
    public:
        std::string text() const override { return {}; }
        void setText(const std::string& /*text*/) override {}
        void append(char key) override { keys.push_back({key, block}); }

        std::vector<DecodedKey> keys;
        std::int64_t block = 0;
    };

    void analyse();

    AudioFFT Fft;
    KeyDetector Detector;
    SampleBlock InData{};
    Spectrum OutData{};
    KeyLog Log;
    int Filled = 0;
    std::int64_t Blocks = 0;
};

}  // namespace tonehark
