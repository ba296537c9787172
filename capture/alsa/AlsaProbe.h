#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/PendingCall.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace tonehark {

// What a capture device can deliver, in the terms of WAVEINCAPSA.
struct ProbeResult {
    DWORD formats = 0;  // WAVE_FORMAT_* bits
    WORD channels = 0;  // 2 when stereo works, 1 when only mono, 0 when neither
    bool answered = true;  // false: the probe did not end within its deadline
    // A probe that did not answer: its thread tells here when it is done.
    std::shared_ptr<PendingCall> pending;
};

// A probe of what a capture device takes, running on a thread of its own
// from its making: it opens the PCM for capture without blocking and tests
// the standard formats (converting where ALSA converts). Several probes run
// at once, so that devices that do not answer cost one deadline together.
class FormatProbe {
public:
    explicit FormatProbe(const std::string& pcm);
    ~FormatProbe();
    FormatProbe(const FormatProbe&) = delete;
    FormatProbe& operator=(const FormatProbe&) = delete;

    // Waits for the probe until `deadline`. A busy, broken or absent device
    // gives an empty result; so does one that has not answered by then. Such
    // a probe is left to its own thread, which tests no further format and
    // closes the device as soon as the call it waits in comes back, and then
    // tells so through the result's `pending`; the caller does not wait for
    // it. Called once.
    ProbeResult finish(std::chrono::steady_clock::time_point deadline);

private:
    struct State;
    std::shared_ptr<State> Shared;
    std::shared_ptr<PendingCall> Call;
    std::thread Worker;
};

// One probe, waited for at most `deadline`.
ProbeResult ProbeCaptureFormats(const std::string& pcm, std::chrono::milliseconds deadline);

}  // namespace tonehark
