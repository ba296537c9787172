#pragma once

// Sound as a telephone network carries it: at 8,000 Hz through one of the
// speech codecs of phone lines and back.

#include <string>
#include <vector>

namespace tonehark {

inline constexpr double PhoneLineRate = 8000.0;

enum class LineCodec {
    MuLaw,   // G.711 µ-law, as on North American and Japanese lines
    ALaw,    // G.711 A-law, as on European lines
    Gsm610,  // GSM 06.10 full rate, as on mobile calls
};

// A short name: "u-law", "A-law", "GSM 06.10".
std::string CodecName(LineCodec codec);

struct LineSound {
    std::vector<float> samples;  // at 8,000 Hz, full scale 1.0
    std::string error;           // why the codec failed; empty if it did not
};

// Samples at 8,000 Hz (full scale 1.0; louder ones are clipped) encoded
// with the codec as the bytes of a WAV file; empty, with `error` set, if the
// codec refuses.
std::string EncodeForLine(const std::vector<float>& samples, LineCodec codec, std::string& error);

// Encodes samples at 8,000 Hz (full scale 1.0; louder ones are clipped) with
// the codec and decodes them again, all in memory.
LineSound ThroughCodec(const std::vector<float>& samples, LineCodec codec);

}  // namespace tonehark
