#include "analysis/KeyWindows.h"

namespace tonehark {

KeyWindows::KeyWindows() : Frames(CaptureRate) {}

void KeyWindows::restart()
{
    Samples = 0;
    Frames.restart();
    Detector.restart();
}

void KeyWindows::analyse(const SampleBlock& InData, DecodedText& text, KeyListener* listener)
{
    Samples += BlockSamples;
    Frames.push(InData.data(), BlockSamples,
                [&](std::int64_t i) { Detector.DetectKeys(Frames, i, text, listener); });
}

void KeyWindows::finish(DecodedText& text, KeyListener* listener)
{
    Detector.finish(Frames, Samples, text, listener);
}

}  // namespace tonehark
