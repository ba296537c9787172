#pragma once

#include "recordings/MediaModule.h"
#include "recordings/SoundInput.h"

#include <string>
#include <vector>

namespace tonehark {

// Writes to the file `out` (made for it, empty) a copy of the recording in
// the file `in`, stored as `layout` says, with `spans` silenced on every
// channel and everything else as it was:
// - samples stored as they are read (PCM, floats, A-law, u-law in WAV, AIFF,
//   AU, raw, ...) are silenced in place in a copy of every byte, so that
//   each other sample, the header and every chunk of metadata stay the same;
// - what libsndfile writes as well (FLAC, and the ADPCM and GSM 6.10 of
//   WAVs) is decoded and written again in the same format, with its text,
//   broadcast, cue and instrument metadata (FLAC is lossless: every other
//   sample stays the same);
// - lossy sound in a container (MP3, Ogg Vorbis and Opus, and all that only
//   FFmpeg reads) is encoded again by FFmpeg's module (MediaModule::redact),
//   in the container that `outName` names within the recording's family.
// Returns why it failed; empty when the copy was written.
std::string WriteRedactedCopy(const std::string& in, const RecordingLayout& layout, const std::vector<MutedSpan>& spans,
                              const std::string& out, const std::string& outName);

}  // namespace tonehark
