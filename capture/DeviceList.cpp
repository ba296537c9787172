#include "capture/DeviceList.h"

#include <cstring>

namespace tonehark {

namespace {

// The name in a capabilities record: szPname up to its first NUL. The layer
// writes UTF-8, which is also what the list shows, so nothing is converted.
std::string DeviceName(const WAVEINCAPSA& caps)
{
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

}  // namespace

bool InitDevices(WaveInApi& api, DeviceBox& box, UserMessages& messages)
{
    box.clear();
    const UINT count = api.waveInGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        // A query that fails leaves the record empty, so that device gets no
        // entry.
        WAVEINCAPSA caps{};
        api.waveInGetDevCapsA(device, &caps, sizeof caps);
        if ((caps.dwFormats & WAVE_FORMAT_1M16) != 0) {
            box.addEntry(DeviceName(caps), device);
        }
    }
    if (box.count() == 0) {
        messages.showMessage("You have no audio input devices!", "Ack!", MessageIcon::Stop);
        return false;
    }
    box.select(0);
    return true;
}

}  // namespace tonehark
