#pragma once

// The recordings that the decode benchmark times the program on, written
// once into a folder and kept there: an hour of call audio (speech through
// a phone line at 8 kHz with a ten-key sequence once a minute), an hour of
// keys back to back, and short calls as an archive holds them.

#include "bench/SpeechCorpus.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::bench {

struct BenchRecording {
    std::filesystem::path path;
    double seconds = 0;
    std::string keys;  // what the program must print, in order
    std::string error;  // why it could not be written; empty when it was
};

// An hour of 8 kHz mono call audio: the corpus's speech through G.711
// u-law, one item after another with short pauses, and once a minute a
// ten-key sequence in a pause of its own.
BenchRecording CallAudioHour(const std::filesystem::path& folder, const SpeechCache& cache);

// An hour of 8 kHz mono keys, 70 ms each with 50 ms pauses, back to back.
BenchRecording DenseKeysHour(const std::filesystem::path& folder);

// `count` calls of `seconds` each at 8 kHz: speech, with three keys in the
// middle of every fourth call.
std::vector<BenchRecording> ShortCalls(const std::filesystem::path& folder, const SpeechCache& cache, int count,
                                       double seconds);

}  // namespace tonehark::bench
