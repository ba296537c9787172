#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tonehark {

// What the first bytes of a recording tell before libsndfile reads it.
struct RecordingStart {
    enum class Kind {
        Other,
        // MPEG audio (MP3), after any ID3v2 tags: read with MpegInput.
        Mpeg,
        // FLAC or Ogg, whose decoders take the bytes as they come.
        TakesBytesAsTheyCome,
    };
    Kind kind = Kind::Other;

    // Bytes to read in place of those at `mendAt`, so that libsndfile reads
    // the header as the format means it; empty when none need it.
    std::int64_t mendAt = 0;
    std::string mended;
};

// `peek(offset, count)` gives the recording's bytes from `offset` on
// (fewer at its end).
RecordingStart ExamineStart(const std::function<std::string(std::int64_t, std::int64_t)>& peek);

// Whether four bytes are the header of an MPEG audio frame.
bool IsMpegFrameHeader(const std::string& bytes);

}  // namespace tonehark
