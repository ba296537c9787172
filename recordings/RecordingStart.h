#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

    // Where the samples of a WAV file begin (behind the header of its
    // `data` chunk), as its chunks lead there; not known when they do not.
    // libsndfile's decoders of compressed samples (GSM 6.10, IMA and MS
    // ADPCM) read their first block while the file is opened, so where its
    // reading stood then is no guide.
    std::optional<std::int64_t> dataAt;
    // The bytes that its `data` chunk announces, as its header says them.
    std::optional<std::int64_t> dataBytes;

    // An MP4, M4A, 3GP or MOV file (ISO base media) whose index (its `moov`
    // box) lies behind its samples (the `mdat` box), as writers that do not
    // go back leave it: read in order, the samples come before anything
    // says what they are, so a stream that cannot go back cannot be read.
    bool indexBehindSamples = false;
};

// `peek(offset, count)` gives the recording's bytes from `offset` on
// (fewer at its end).
RecordingStart ExamineStart(const std::function<std::string(std::int64_t, std::int64_t)>& peek);

// Whether the boxes at the top of an ISO base media file (MP4, M4A, 3GP,
// MOV) reach its samples (`mdat`) before its index (`moov`); false for any
// other file.
bool IndexBehindSamples(const std::function<std::string(std::int64_t, std::int64_t)>& peek);

// Whether four bytes are the header of an MPEG audio frame.
bool IsMpegFrameHeader(const std::string& bytes);

}  // namespace tonehark
