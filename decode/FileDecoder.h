#pragma once

#include "decode/BlockDecoder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// How far the reading of a recording has come.
struct DecodeProgress {
    std::int64_t framesRead = 0;
    std::optional<std::int64_t> frames;  // all the recording holds, if known
    int sampleRate = 0;
};

struct FileDecoding {
    std::vector<DecodedKey> keys;
    bool opened = false;  // the recording was opened and its samples decoded
    std::string error;    // why it failed; empty when it was decoded whole
};

// Decodes one recording, the file at `path` or standard input for "-": its
// channels are averaged to one, converted to 11,025 Hz and run through the
// block analysis (BlockDecoder), a chunk at a time. `progress` hears after
// every chunk. When the data turns out truncated or corrupt, the keys
// decoded before the fault are kept beside the error.
FileDecoding DecodeFile(const std::string& path, const std::function<void(const DecodeProgress&)>& progress = {});

// Frames read from the recording at a time, at most.
inline constexpr std::int64_t ChunkFrames = 16384;

}  // namespace tonehark
