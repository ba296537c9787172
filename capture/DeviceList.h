#pragma once

#include "capture/UserMessages.h"
#include "capture/WaveIn.h"

#include <optional>
#include <string>

namespace tonehark {

// The drop-down list of input devices: each entry a name tied to a device
// number. The user may also type into its text field, after which no entry
// counts as selected until one is chosen again.
class DeviceBox {
public:
    virtual ~DeviceBox() = default;
    virtual void clear() = 0;
    virtual void addEntry(const std::string& name, UINT deviceNumber) = 0;
    virtual int count() const = 0;
    virtual void select(int position) = 0;
    // The number tied to the selected entry; nothing when no entry is selected.
    virtual std::optional<UINT> selectedDevice() const = 0;
};

// Lists the devices that capture 11,025 Hz mono 16-bit, in device order, and
// selects the first. With none, tells the user and returns false: the program
// must then end.
bool InitDevices(WaveInApi& api, DeviceBox& box, UserMessages& messages);

}  // namespace tonehark
