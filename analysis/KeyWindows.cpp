#include "analysis/KeyWindows.h"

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
    Detector.finish(Frames, Samples, text, listener);
}

}  // namespace tonehark
