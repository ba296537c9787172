#pragma once

#include "capture/UserMessages.h"
#include "capture/WaveIn.h"
#include "commandline/DeviceNames.h"
#include "output/KeyOutput.h"
#include "recordings/StopRequest.h"

#include <optional>
#include <ostream>
#include <string>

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
// `stop` is made. What ends capture otherwise is told through `messages`:
// an input that did not open by its name (`asked`, as the user gave it, or
// the list's) and the layer's reason ("cannot open the input 'hw:1,0':
// Device or resource busy"), an input that stopped as the window tells it
// ("Audio input stopped: ..."); both give ListenFailed, and so do keys
// that cannot be written. In every case the keys heard so far are written
// before it returns.
int RunListen(WaveInApi& api, DeviceNames& devices, KeyOutput& keys, UserMessages& messages, const StopRequest& stop,
              const std::optional<std::string>& asked = std::nullopt);

}  // namespace tonehark
