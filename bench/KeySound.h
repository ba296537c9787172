#pragma once

// The live input of the capture benchmarks: all sixteen keys in shuffled
// rounds over light noise, for at least the given time.

#include "tones/ToneGenerator.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace tonehark::bench {

inline std::vector<std::int16_t> KeySound(std::chrono::seconds length)
{
    std::vector<std::int16_t> sound;
    DtmfOptions options;
    options.noiseDbfs = -50;
    for (unsigned round = 0; static_cast<double>(sound.size()) < static_cast<double>(length.count()) * SampleRate;
         ++round) {
        options.seed = round + 1;
        const auto keys = GenerateDtmf(ShuffledKeys(round + 1), options);
        sound.insert(sound.end(), keys.begin(), keys.end());
    }
    return sound;
}

}  // namespace tonehark::bench
