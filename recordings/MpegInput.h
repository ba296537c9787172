#pragma once

#include "recordings/ByteSource.h"

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace tonehark {

// MPEG audio (MP3) decoded with libmpg123, fed the bytes in order as they
// come: a file and a stream of the same bytes are decoded alike, a live
// stream is decoded frame by frame as it arrives, and each whole frame
// before a cut or a fault is decoded. Decoded samples are floats at full
// scale 1.0, the channels side by side.
class MpegInput {
public:
    // Reads from `source` until the first frame's format is known. When no
    // frame is found, ok() is false and error() tells why.
    explicit MpegInput(ByteSource& source);
    ~MpegInput();
    MpegInput(const MpegInput&) = delete;
    MpegInput& operator=(const MpegInput&) = delete;

    bool ok() const { return Channels > 0; }
    int sampleRate() const { return static_cast<int>(Rate); }
    int channels() const { return Channels; }
    // The frames that the stream's own count (its Xing or Info frame)
    // promises, when it has one.
    std::optional<std::int64_t> frames() const;

    // Gives up to `count` frames: those decoded of the bytes that have come,
    // waiting for more only while there are none; 0 at the end or after a
    // fault.
    std::int64_t read(float* samples, std::int64_t count);
    // Why the decoding ended before the end of the data (a fault, or a
    // cut within a frame); empty when it did not.
    const std::string& error() const { return Error; }

    // Bytes fed to the decoder at a time.
    static constexpr std::int64_t FeedBytes = 1 << 14;

private:
    // Feeds the decoder the next bytes of the source; false at its end.
    bool feed();
    // At the end of the data: whether the bytes left over are a frame cut
    // short (the decoder makes a frame of them when the rest is filled in).
    bool leftOverIsACutFrame();

    ByteSource& Source;
    mpg123_handle_struct* Handle = nullptr;
    std::vector<unsigned char> In;
    long Rate = 0;
    off_t Counted = 0;  // the frames that the stream's own count gives
    int Channels = 0;
    const float* Pending = nullptr;  // decoded and not yet given out
    std::int64_t PendingFrames = 0;
    std::int64_t Given = 0;  // frames given out
    std::int64_t Fed = 0;    // bytes fed
    bool Ended = false;
    std::string Error;
};

}  // namespace tonehark
