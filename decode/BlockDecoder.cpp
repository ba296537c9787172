/*
 * Rounds incoming samples to 16 bits into InData, and each time BlockSamples of them are gathered,
 * analyse() transforms the block and passes it with Log to the detector, which stamps keys with
 * the block's number.
 */
#include "decode/BlockDecoder.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

BlockDecoder::BlockDecoder()
{
    Fft.BuildReverseTable();
}

std::int16_t BlockDecoder::ToSample(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Full scale 1.0 scales to 32768, which the clamp lowers to 32767, while -1.0 gives -32768
    // exactly.
    const float scaled = std::nearbyint(value * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void BlockDecoder::KeyLog::setText(const std::string& text)
{
    for (char key : text) {
        keys.push_back({key, block});
    }
}

void BlockDecoder::push(const float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        InData[static_cast<std::size_t>(Filled++)] = ToSample(samples[i]);
        if (Filled == BlockSamples) {
            analyse();
            Filled = 0;
        }
    }
}

void BlockDecoder::analyse()
{
    // Entries 512 to 1023 of InData are never written and stay 0.
    Log.block = Blocks;
    Fft.RunFft(InData, OutData);
    Detector.DetectKeys(OutData, Fft.imagOut(), Log);
    ++Blocks;
}

}  // namespace tonehark
