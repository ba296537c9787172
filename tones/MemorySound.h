#pragma once

// Sound files held in memory: written and read with libsndfile through its
// virtual I/O, so that no file is needed to encode or decode samples.

#include <string>
#include <vector>

namespace tonehark {

struct MemorySound {
    std::vector<float> samples;  // mono, at full scale 1.0
    int sampleRate = 0;
    std::string error;           // empty when it was read whole
};

// Reads a sound file's bytes; several channels are averaged to one. The
// samples are those really present, whatever the header claims.
MemorySound ReadSound(const std::string& bytes);

// Writes mono samples at full scale 1.0 as a file of the given libsndfile
// format (SF_FORMAT_WAV | SF_FORMAT_PCM_16 and the like), from the 16-bit
// values nearest to them (clipped to that range), so 16-bit PCM gives back
// exactly what ReadSound read. Empty, with `error` set, if libsndfile refuses.
std::string WriteSound(const std::vector<float>& samples, int sampleRate, int format, std::string& error);

}  // namespace tonehark
