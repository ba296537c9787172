#include "analysis/KeyWindows.h"

#include "analysis/DiscardedText.h"

namespace tonehark {

KeyWindows::KeyWindows(int sampleRate) : Frames(sampleRate) {}

void KeyWindows::restart()
{
    Samples = 0;
    Frames.restart();
    Detector.restart();
}

void KeyWindows::analyse(const std::int16_t* samples, int count, DecodedText& text, KeyListener* listener)
{
    Samples += count;
    Frames.push(samples, count, [&](std::int64_t i) { Detector.DetectKeys(Frames, i, text, listener); });
}

void KeyWindows::finish(DecodedText& text, KeyListener* listener)
{
    Frames.finish([&](std::int64_t i) { Detector.DetectKeys(Frames, i, text, listener); });
    Detector.finish(Frames, Samples, text, listener);
}

void KeyWindows::settle(Pause pause, DecodedText& text, KeyListener* listener, const std::int16_t* pending, int count)
{
    if (!Detector.waiting() && count == 0) {
        return;
    }
    // A copy goes on to the end of what has come, as if the stream ended
    // there; what it releases is told now.
    KeyWindows ahead(*this);
    ahead.Detector.keepReleased();
    DiscardedText none;
    ahead.analyse(pending, count, none);
    ahead.finish(none);
    Detector.announce(ahead.Detector.released(), pause == Pause::Long, text, listener);
}

}  // namespace tonehark
