#pragma once

#include "recordings/MediaModule.h"

#include <string>
#include <vector>

namespace tonehark::ffmpeg {

// Writes to the file `out` the recording in the file `in` with `spans`
// silenced in every stream of sound: each decoded, silenced and encoded
// again with its codec, sample rate, channels and bit rate (its header's,
// or what its packets come to); every other stream (pictures, subtitles,
// attachments) copied packet by packet, and the container's and each
// stream's metadata with them. The container is the recording's own, or
// the member of its family that `outName` names (.m4a or .mp4 for an MP4,
// .webm or .mkv for a Matroska file). Returns why it failed; empty when the
// copy was written.
std::string Redact(const std::string& in, const std::string& out, const std::string& outName,
                   const std::vector<MutedSpan>& spans);

}  // namespace tonehark::ffmpeg
