#include "recordings/FileDecoder.h"

#include "recordings/ChannelDecoder.h"
#include "recordings/KeyMerger.h"
#include "recordings/SoundInput.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tonehark {

namespace {

// The merged keys: counted, kept if asked for, and handed on.
class MergedKeys : public KeyListener {
public:
    MergedKeys(KeyListener* out, bool keep) : Out(out), Keep(keep) {}

    void keyAppended(char key, std::int64_t at) override { keyAppendedOn(key, at, 0); }
    void keyAppendedOn(char key, std::int64_t at, int channel) override
    {
        ++Count;
        if (Keep) {
            Spans.keyAppendedOn(key, at, channel);
        }
        if (Out != nullptr) {
            Out->keyAppendedOn(key, at, channel);
        }
    }
    void keyReleased(char key, std::int64_t at) override
    {
        if (Keep) {
            Spans.keyReleased(key, at);
        }
        if (Out != nullptr) {
            Out->keyReleased(key, at);
        }
    }
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
    {
        if (Keep) {
            Spans.keyMeasured(key, at, measures);
        }
        if (Out != nullptr) {
            Out->keyMeasured(key, at, measures);
        }
    }
    void pressRejected(const RejectedPress& press) override
    {
        if (Out != nullptr) {
            Out->pressRejected(press);
        }
    }

    std::size_t count() const { return Count; }
    KeySpans& spans() { return Spans; }

private:
    KeyListener* Out;
    bool Keep;
    std::size_t Count = 0;
    KeySpans Spans;
};

}  // namespace

FileDecoding DecodeFile(const std::string& path, const std::optional<RawFormat>& raw, const DecodeHooks& hooks)
{
    FileDecoding result;
    const auto stopRequested = [&] { return hooks.stop != nullptr && hooks.stop->requested(); };
    if (stopRequested()) {
        result.stopped = true;
        return result;
    }
    SoundInput input(path, raw, hooks.stop != nullptr ? hooks.stop->fd() : -1, hooks.stream);
    if (!input.ok()) {
        result.stopped = input.stopped();
        result.error = result.stopped ? std::string() : input.error();
        return result;
    }
    if (!input.chooseChannels(hooks.channel)) {
        result.error = input.error();
        return result;
    }
    result.layout = input.layout();
    result.soundStreams = input.soundStreams();

    // The channels handed out, numbered as the recording numbers them; an
    // average has no number.
    const int channels = input.outputs();
    const int first = hooks.channel > 0 ? hooks.channel : channels == input.channels() ? 1 : 0;
    MergedKeys merged(hooks.keys, hooks.keepKeys);
    KeyMerger merger(merged, channels, first);
    std::vector<std::unique_ptr<ChannelDecoder>> decoders;
    for (int c = 0; c < channels; ++c) {
        decoders.push_back(std::make_unique<ChannelDecoder>(input.sampleRate(), &merger.channel(c)));
    }
    if (!decoders.front()->error().empty()) {
        result.error = "Cannot convert from " + std::to_string(input.sampleRate()) + " Hz: " + decoders.front()->error();
        return result;
    }
    result.opened = true;

    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(ChunkFrames)));
    std::vector<float*> into;
    for (std::vector<float>& plane : planes) {
        into.push_back(plane.data());
    }
    DecodeProgress done{0, input.frames(), input.sampleRate(), input.channels()};
    // A stream that pauses has the keys that wait judged on what has come:
    // after a short pause those whose tones have ended, after a long one
    // also one that still sounded when the stream paused.
    KeyWindows::PauseTicks pauses;
    input.onIdle(
        [&] {
            if (const auto pause = pauses.tick()) {
                for (const auto& decoder : decoders) {
                    decoder->settle(*pause);
                }
                merger.flush();
            }
            if (hooks.idle) {
                hooks.idle();
            }
        },
        KeyWindows::ShortPause);
    for (;;) {
        const std::int64_t got = input.read(into.data(), ChunkFrames);
        if (got == 0) {
            break;
        }
        pauses.reset();
        done.framesRead += got;
        if (hooks.read) {
            hooks.read(done);
        }
        for (int c = 0; c < channels; ++c) {
            decoders[static_cast<std::size_t>(c)]->push(into[static_cast<std::size_t>(c)], static_cast<std::size_t>(got));
        }
        merger.flush();
        done.analysed = decoders.front()->samples();
        if (hooks.progress) {
            hooks.progress(done);
        }
        if (stopRequested()) {
            break;
        }
    }
    // What the filters still hold of the sound read so far is decoded too,
    // also when the run was stopped.
    for (const auto& decoder : decoders) {
        decoder->finish();
    }
    merger.flush();

    // The recording's own length, to the sample, whatever rate it was
    // analysed at.
    result.samples = static_cast<std::int64_t>(
        std::llround(static_cast<double>(done.framesRead) * CaptureRate / input.sampleRate()));
    merged.spans().endAll(result.samples);
    result.keys = merged.spans().keys();
    result.keyCount = merged.count();
    result.stopped = stopRequested();
    if (!result.stopped && !input.endedWhole()) {
        result.error = input.error();
    }
    return result;
}

}  // namespace tonehark
