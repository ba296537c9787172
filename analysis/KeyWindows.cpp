#include "analysis/KeyWindows.h"

#include <algorithm>

namespace tonehark {

void KeyWindows::restart()
{
    Samples = 0;
    PreviousMiddle = 0;
}

void KeyWindows::analyse(const SampleBlock& InData, DecodedText& text, KeyListener* listener)
{
    std::copy_n(Recent.begin() + BlockSamples, BlockSamples, Recent.begin());
    std::copy_n(InData.begin(), BlockSamples, Recent.begin() + BlockSamples);
    const std::int64_t blockStart = Samples;
    Samples += BlockSamples;

    for (int end : WindowEnds) {
        const std::int64_t windowEnd = blockStart + end;
        if (windowEnd < WindowSamples) {
            continue;
        }
        Transform.run(Recent.data() + end, Power);
        const KeyChanges changes = Detector.DetectKeys(Power, text);
        const std::int64_t middle = windowEnd - WindowSamples / 2;
        if (listener != nullptr) {
            for (std::size_t row = 0; row < KeyTones.size(); ++row) {
                if ((changes.released >> row) & 1u) {
                    listener->keyReleased(KeyTones[row].Key, PreviousMiddle);
                }
            }
            if (changes.appended >= 0) {
                listener->keyAppended(KeyTones[static_cast<std::size_t>(changes.appended)].Key, middle);
            }
        }
        PreviousMiddle = middle;
    }
}

}  // namespace tonehark
