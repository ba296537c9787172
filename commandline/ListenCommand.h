#pragma once

#include "capture/DeviceList.h"
#include "capture/UserMessages.h"
#include "capture/WaveIn.h"
#include "output/KeyOutput.h"
#include "recordings/StopRequest.h"

#include <ostream>

namespace tonehark {

// The window's message boxes as the program's one-line reports on standard
// error: "tonehark: TEXT", escaped (Printable).
class ErrorLines : public UserMessages {
public:
    explicit ErrorLines(std::ostream& err);
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;

private:
    std::ostream& Err;
};

// The exit status of a capture without a window.
enum ListenStatus : int {
    ListenStopped = 0,  // SIGINT or SIGTERM ended it, everything written
    ListenFailed = 2,   // the input did not open or stopped, or the keys could not be written
};

// Captures from the input selected in `devices` (WAVE_MAPPER with none) with
// the window's capture loop and analysis, and hands each key to `keys` as
// it is heard, with its times in samples since the capture began, until
// `stop` is made. What ends capture otherwise (the input did not open, or
// stopped: "Audio input stopped: ...") is told through `messages`, as the
// window tells it, and gives ListenFailed; so do keys that cannot be
// written. In every case the keys heard so far are written before it
// returns.
int RunListen(WaveInApi& api, DeviceBox& devices, KeyOutput& keys, UserMessages& messages, const StopRequest& stop);

}  // namespace tonehark
