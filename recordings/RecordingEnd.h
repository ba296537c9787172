#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tonehark {

// A length that a header gives for its data of this many bytes or more is
// taken for a placeholder: a writer that cannot go back to fill in the
// length (a WAV written to a pipe) writes the largest it can say, or
// nearly (0xFFFFFFFF, 0x80000000, 0x7FFFF000, 0x7F000000 are seen). Such
// data ends where the recording ends.
inline constexpr std::int64_t PlaceholderBytes = 0x7F000000;

// The bytes that the `data` chunk of a WAV file announces, as libsndfile
// noted them in its log ("data : <bytes>").
std::optional<std::int64_t> AnnouncedDataBytes(SNDFILE* file);

// Whether the last bytes read of an Ogg stream hold its last page (a whole
// page marked as the end of the stream), or the stream was cut before it.
bool OggStreamEnds(const std::string& tail);

}  // namespace tonehark
