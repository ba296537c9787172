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
    // The number tied to the entry at `position` (0 to count() - 1).
    virtual UINT deviceAt(int position) const = 0;
};

// Selects the first entry tied to `device`; false when there is none, and
// the box is left as it was.
bool SelectDevice(DeviceBox& box, UINT device);

// Lists the devices that capture 11,025 Hz mono 16-bit, in device order, and
// selects the first. With none, tells the user and returns false: the program
// must then end. Devices that did not answer the layer in time are left out:
// the user is told why ("The sound server does not answer!"), also when
// other devices are listed.
bool InitDevices(WaveInApi& api, DeviceBox& box, UserMessages& messages);

}  // namespace tonehark
