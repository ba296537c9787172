#pragma once

#include "capture/WaveIn.h"

#include <chrono>
#include <string>

namespace tonehark {

// What a capture device can deliver, in the terms of WAVEINCAPSA.
struct ProbeResult {
    DWORD formats = 0;  // WAVE_FORMAT_* bits
    WORD channels = 0;  // 2 when stereo works, 1 when only mono, 0 when neither
};

// Opens the PCM for capture without blocking and tests the standard formats
// (converting where ALSA converts). A busy, broken or absent device gives an
// empty result; so does one that has not answered within `deadline`, whose
// probe is then left to finish on its own.
ProbeResult ProbeCaptureFormats(const std::string& pcm, std::chrono::milliseconds deadline);

}  // namespace tonehark
