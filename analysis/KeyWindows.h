#pragma once

#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/KeyDetector.h"
#include "analysis/KeyFrames.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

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
    // The stream has ended: its last samples are framed with silence after
    // them, the keys still awaiting their judgement are judged on what
    // there is, and a key still held ends where the stream ended.
    void finish(DecodedText& text, KeyListener* listener = nullptr);
    // The stream has paused (a pipe or an input that delivers nothing for
    // now): the keys that wait for what follows them are judged on what has
    // come, as if the stream ended there, and each key so found is appended
    // and released now. After a short pause only the presses whose tones
    // have ended are judged so; after a long one also a press that still
    // sounds at the end of what has come. The stream goes on as before: a
    // key told here is not told again when its press goes on or ends.
    // `count` samples at `pending` are taken to follow what was analysed,
    // for this judgement only (what a rate's filter still holds).
    enum class Pause { Short, Long };
    void settle(Pause pause, DecodedText& text, KeyListener* listener = nullptr, const std::int16_t* pending = nullptr,
                int count = 0);
    // A stream that has delivered nothing for ShortPause has paused (a
    // receiver's squelch closed, a sender stopped for a while); after
    // LongPause, a tone that sounded when it paused counts as ended. So a
    // key is told within about 0.3 s of its end, whether more comes or not.
    static constexpr std::chrono::milliseconds ShortPause{100};
    static constexpr std::chrono::milliseconds LongPause{200};

    // Tells the pauses of a stream from the ticks of its wait (one each
    // ShortPause that nothing came): the first tick a short pause, the
    // second a long one, the rest nothing new; data that comes starts over.
    class PauseTicks {
    public:
        std::optional<Pause> tick()
        {
            Ticks = std::min(Ticks + 1, 3);
            return Ticks == 1 ? std::optional(Pause::Short) : Ticks == 2 ? std::optional(Pause::Long) : std::nullopt;
        }
        void reset() { Ticks = 0; }

    private:
        static_assert(LongPause == 2 * ShortPause);
        int Ticks = 0;
    };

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
