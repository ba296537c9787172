#include "analysis/KeyWindows.h"

#include <algorithm>

namespace tonehark {

void KeyWindows::restart()
{
    Samples = 0;
    PreviousMiddle = 0;
    Envelope.stop();
}

void KeyWindows::Follow(const std::int16_t* samples, int count, KeyListener* listener)
{
    const int row = Envelope.row();
    if (!Envelope.feed(samples, count)) {
        return;
    }
    Envelope.stop();
    if (Detector.Release(row) && listener != nullptr) {
        listener->keyReleased(KeyTones[static_cast<std::size_t>(row)].Key, Envelope.pauseStart());
    }
}

void KeyWindows::analyse(const SampleBlock& InData, DecodedText& text, KeyListener* listener)
{
    std::copy_n(Recent.begin() + BlockSamples, BlockSamples, Recent.begin());
    std::copy_n(InData.begin(), BlockSamples, Recent.begin() + BlockSamples);
    const std::int64_t blockStart = Samples;
    Samples += BlockSamples;

    int followed = 0;
    for (int end : WindowEnds) {
        Follow(InData.data() + followed, end - followed, listener);
        followed = end;
        const std::int64_t windowEnd = blockStart + end;
        if (windowEnd < WindowSamples) {
            continue;
        }
        Transform.run(Recent.data() + end, Power);
        const KeyChanges changes = Detector.DetectKeys(Power, text, Envelope.sounding() ? Envelope.row() : -1);
        const std::int64_t middle = windowEnd - WindowSamples / 2;
        if (Envelope.row() >= 0 && ((changes.released >> Envelope.row()) & 1u) != 0) {
            Envelope.stop();
        }
        if (changes.appended >= 0) {
            // Heard in this window: its tones are followed from the window's start.
            const auto [low, high] = NominalFrequencies(KeyTones[static_cast<std::size_t>(changes.appended)]);
            Envelope.follow(changes.appended, low, high, CaptureRate, windowEnd, Recent.data() + end, WindowSamples);
        }
        if (listener != nullptr) {
            // A key fails in two windows in a row before it is released: the
            // first of them is the window before this one.
            static_assert(KeyDetector::ReleaseAfter == 2);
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
