#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/PendingCall.h"

#include <chrono>
#include <memory>
#include <string>

namespace tonehark {

// What a capture device can deliver, in the terms of WAVEINCAPSA.
struct ProbeResult {
    DWORD formats = 0;  // WAVE_FORMAT_* bits
    WORD channels = 0;  // 2 when stereo works, 1 when only mono, 0 when neither
    bool answered = true;  // false: the probe did not end within its deadline
    // A probe that did not answer: its thread tells here when it is done.
    std::shared_ptr<PendingCall> pending;
};

// Opens the PCM for capture without blocking and tests the standard formats
// (converting where ALSA converts). A busy, broken or absent device gives an
// empty result; so does one that has not answered within `deadline`. Such a
// probe is left to its own thread, which tests no further format and closes
// the device as soon as the call it waits in comes back, and then tells so
// through the result's `pending`; the caller does not wait for it.
ProbeResult ProbeCaptureFormats(const std::string& pcm, std::chrono::milliseconds deadline);

}  // namespace tonehark
