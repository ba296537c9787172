#include "decode/FileDecoder.h"

#include "decode/RateConverter.h"
#include "decode/SoundInput.h"

#include <string>
#include <vector>

namespace tonehark {

namespace {

// The average of each frame's channels.
void DownMix(const float* interleaved, std::int64_t frames, int channels, float* mono)
{
    if (channels == 2) {
        for (std::int64_t i = 0; i < frames; ++i) {
            mono[i] = (interleaved[2 * i] + interleaved[2 * i + 1]) * 0.5f;
        }
        return;
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            sum += interleaved[i * channels + c];
        }
        mono[i] = sum / static_cast<float>(channels);
    }
}

}  // namespace

FileDecoding DecodeFile(const std::string& path, const std::function<void(const DecodeProgress&)>& progress)
{
    FileDecoding result;
    SoundInput input(path);
    if (!input.ok()) {
        result.error = input.error();
        return result;
    }
    RateConverter converter(input.sampleRate(), CaptureRate);
    if (!converter.error().empty()) {
        result.error = "Cannot convert from " + std::to_string(input.sampleRate()) + " Hz: " + converter.error();
        return result;
    }
    result.opened = true;

    const int channels = input.channels();
    std::vector<float> frames(static_cast<std::size_t>(ChunkFrames * channels));
    std::vector<float> mono(channels == 1 ? 0 : static_cast<std::size_t>(ChunkFrames));
    std::vector<float> converted;
    BlockDecoder decoder;
    DecodeProgress done{0, input.frames(), input.sampleRate()};

    for (;;) {
        const std::int64_t got = input.read(frames.data(), ChunkFrames);
        if (got == 0) {
            break;
        }
        const float* samples = frames.data();
        if (channels != 1) {
            DownMix(frames.data(), got, channels, mono.data());
            samples = mono.data();
        }
        converter.convert(samples, static_cast<std::size_t>(got), converted);
        decoder.push(converted.data(), converted.size());
        done.framesRead += got;
        if (progress) {
            progress(done);
        }
    }
    converter.finish(converted);
    decoder.push(converted.data(), converted.size());

    result.keys = decoder.keys();
    if (!input.endedWhole()) {
        result.error = input.error();
    } else if (!converter.error().empty()) {
        result.error = "Cannot convert from " + std::to_string(input.sampleRate()) + " Hz: " + converter.error();
    }
    return result;
}

}  // namespace tonehark
