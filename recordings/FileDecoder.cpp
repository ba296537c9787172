#include "recordings/FileDecoder.h"

#include "recordings/RateConverter.h"
#include "recordings/SoundInput.h"

#include <string>
#include <vector>

namespace tonehark {

FileDecoding DecodeFile(const std::string& path, const std::optional<RawFormat>& raw, const DecodeHooks& hooks)
{
    FileDecoding result;
    const auto stopRequested = [&] { return hooks.stop != nullptr && hooks.stop->requested(); };
    if (stopRequested()) {
        result.stopped = true;
        return result;
    }
    SoundInput input(path, raw, hooks.stop != nullptr ? hooks.stop->fd() : -1);
    if (!input.ok()) {
        result.stopped = input.stopped();
        result.error = result.stopped ? std::string() : input.error();
        return result;
    }
    RateConverter converter(input.sampleRate(), CaptureRate);
    const auto conversionError = [&] {
        return "Cannot convert from " + std::to_string(input.sampleRate()) + " Hz: " + converter.error();
    };
    if (!converter.error().empty()) {
        result.error = conversionError();
        return result;
    }
    result.opened = true;

    std::vector<float> mono(static_cast<std::size_t>(ChunkFrames));
    BlockDecoder decoder(hooks.keys);
    const RateConverter::Sink analyse = [&](const float* samples, std::size_t count) { decoder.push(samples, count); };
    DecodeProgress done{0, input.frames(), input.sampleRate()};

    for (;;) {
        const std::int64_t got = input.read(mono.data(), ChunkFrames);
        if (got == 0) {
            break;
        }
        converter.convert(mono.data(), static_cast<std::size_t>(got), analyse);
        if (!converter.error().empty()) {
            break;  // a converter that failed gives nothing more
        }
        done.framesRead += got;
        if (hooks.progress) {
            hooks.progress(done);
        }
        if (stopRequested()) {
            break;
        }
    }
    // What the converter still holds of the sound read so far is decoded
    // too, also when the run was stopped.
    if (converter.error().empty()) {
        converter.finish(analyse);
    }

    decoder.finish();
    result.keys = decoder.keys();
    result.samples = decoder.samples();
    result.stopped = stopRequested();
    if (!converter.error().empty()) {
        result.error = conversionError();
    } else if (!result.stopped && !input.endedWhole()) {
        result.error = input.error();
    }
    return result;
}

}  // namespace tonehark
