/*
 * Opens the recording and builds a converter to CaptureRate. It then reads up to ChunkFrames mono
 * frames at a time, converts them, pushes them into a BlockDecoder and reports progress.
 * Afterwards the converter's tail is drained and the decoder finished, so that a key still
 * sounding gets an end.
 */
#include "decode/FileDecoder.h"

#include "decode/RateConverter.h"
#include "decode/SoundInput.h"

#include <string>
#include <vector>

namespace tonehark {

FileDecoding DecodeFile(const std::string& path, const std::function<void(const DecodeProgress&)>& progress)
{
    FileDecoding result;
    SoundInput input(path);
    if (!input.ok()) {
        result.error = input.error();
        return result;
    }
    RateConverter converter(input.sampleRate(), CaptureRate);
    const auto conversionError = [&] {
        return "Cannot convert from " + std::to_string(input.sampleRate()) + " Hz: " + converter.error();
    };
    // A refused conversion fails before any decoding, so opened stays false and no key line is
    // printed.
    if (!converter.error().empty()) {
        result.error = conversionError();
        return result;
    }
    result.opened = true;

    std::vector<float> mono(static_cast<std::size_t>(ChunkFrames));
    std::vector<float> converted;
    BlockDecoder decoder;
    DecodeProgress done{0, input.frames(), input.sampleRate()};

    for (;;) {
        const std::int64_t got = input.read(mono.data(), ChunkFrames);
        if (got == 0) {
            break;
        }
        // At 44,100 Hz a full chunk of 16384 frames yields about 4096 samples (ratio 0.25), though
        // libsoxr may hold some back until finish().
        converter.convert(mono.data(), static_cast<std::size_t>(got), converted);
        if (!converter.error().empty()) {
            break;  // a converter that failed gives nothing more
        }
        decoder.push(converted.data(), converted.size());
        done.framesRead += got;
        if (progress) {
            progress(done);
        }
    }
    if (converter.error().empty()) {
        converter.finish(converted);
        decoder.push(converted.data(), converted.size());
    }

    decoder.finish();
    result.keys = decoder.keys();
    // A conversion error is reported in place of a read error, and the keys decoded so far are
    // kept either way.
    if (!converter.error().empty()) {
        result.error = conversionError();
    } else if (!input.endedWhole()) {
        result.error = input.error();
    }
    return result;
}

}  // namespace tonehark
