#pragma once

#include "recordings/ByteSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// The containers and codecs that libsndfile and libmpg123 do not read (AAC
// in MP4, M4A, 3GP and MOV, AMR, WebM and Matroska, WMA, the sound of
// videos) are read with FFmpeg, in a module of its own (tonehark-ffmpeg.so)
// that is loaded only when a recording needs it: FFmpeg's libraries and all
// that they load cost a process about a tenth of a second of start-up, more
// than the whole decoding of a short call in the formats read without them.
// The module is built with the program and meets it only through these
// classes, whose every call is virtual.

// One stream of sound of a container, decoded: floats at full scale 1.0,
// the channels side by side.
class MediaInput {
public:
    virtual ~MediaInput() = default;

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // The frames that the container says the stream holds, if it says.
    virtual std::optional<std::int64_t> frames() const = 0;
    // Gives up to `count` frames: those decoded of the bytes that have
    // come, waiting for more only while there are none; 0 at the end or
    // after a fault.
    virtual std::int64_t read(float* samples, std::int64_t count) = 0;
    // Why the decoding ended before the end of the data (a fault, a cut),
    // once read() has given 0; empty when it did not.
    virtual const std::string& error() const = 0;
    // The numbers of the container's streams of sound (as ffprobe numbers
    // all its streams, from 0).
    virtual std::vector<int> soundStreams() const = 0;
};

struct MediaOpening {
    std::unique_ptr<MediaInput> input;  // null when it did not open
    bool recognised = false;            // FFmpeg knew the container
    std::string error;                  // why it did not open
};

// A stretch of a recording to be silenced, in seconds from its start.
struct MutedSpan {
    double start = 0;
    double end = 0;
};

class MediaModule {
public:
    virtual ~MediaModule() = default;

    // Opens stream `stream` (-1: the container's default stream of sound)
    // of the container that `source` holds. The source is read in order as
    // a stream, unless `seekable` (a file whose index lies behind its
    // samples): then it may be read anywhere but from its end, whose place
    // is not known, so that a file and a pipe of the same bytes give the
    // same answer wherever the container can be read in order.
    virtual MediaOpening open(ByteSource& source, bool seekable, int stream) = 0;

    // Writes to the file `out` a copy of the recording in the file `in`
    // with `spans` silenced in each of its streams of sound, encoded again
    // with the same codec, sample rate, channels and bit rate; its other
    // streams (pictures, subtitles) and its metadata are copied as they
    // are. The container is that of `in`, or the member of its family that
    // `outName`'s extension names (.mp4 or .m4a for an MP4). Returns why it
    // failed; empty when the copy was written.
    virtual std::string redact(const std::string& in, const std::string& out, const std::string& outName,
                               const std::vector<MutedSpan>& spans) = 0;
};

// The module, loaded the first time it is asked for: beside the program in
// the build, or where the package installs it. Null when it cannot be
// loaded; `why` then says why.
MediaModule* LoadMediaModule(std::string& why);

// The name of the function that the module exports, which returns its one
// MediaModule.
inline constexpr const char* MediaModuleEntry = "tonehark_media_module";

}  // namespace tonehark
