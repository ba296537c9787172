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

// The layer's words as a sentence of their own.
std::string Sentence(std::string words)
{
    if (!words.empty() && words.front() >= 'a' && words.front() <= 'z') {
        words.front() = static_cast<char>(words.front() - 'a' + 'A');
    }
    return words;
}

}  // namespace

bool SelectDevice(DeviceBox& box, UINT device)
{
    for (int position = 0; position < box.count(); ++position) {
        if (box.deviceAt(position) == device) {
            box.select(position);
            return true;
        }
    }
    return false;
}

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
    // A device that did not answer in time is listed by the layer without
    // formats, so it has no entry: that is no want of devices.
    const std::string noAnswer = api.waveInNoAnswer();
    if (box.count() == 0) {
        messages.showMessage(noAnswer.empty() ? "You have no audio input devices!" : Sentence(noAnswer) + "!",
                             "Ack!", MessageIcon::Stop);
        return false;
    }
    if (!noAnswer.empty()) {
        messages.showMessage(Sentence(noAnswer) + ": only the inputs that answered are listed.", "Ack!",
                             MessageIcon::Exclamation);
    }
    box.select(0);
    return true;
}

}  // namespace tonehark
