#pragma once

#include "capture/DeviceList.h"
#include "capture/WaveIn.h"

#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// The window's list of inputs without a window: the names that
// InitDevices enters, in its order, each with its device number, and the
// entry picked.
class DeviceNames : public DeviceBox {
public:
    struct Entry {
        std::string name;
        UINT device;
        bool operator==(const Entry&) const = default;
    };

    void clear() override;
    void addEntry(const std::string& name, UINT deviceNumber) override;
    int count() const override { return static_cast<int>(entries.size()); }
    void select(int position) override { selected = position; }
    std::optional<UINT> selectedDevice() const override;
    UINT deviceAt(int position) const override { return entries.at(static_cast<std::size_t>(position)).device; }

    // The position of the first entry called `name`, or of the first whose
    // name shown escaped (Printable, as --list-devices prints it) is `name`.
    std::optional<int> find(const std::string& name) const;

    std::vector<Entry> entries;
    std::optional<int> selected;
};

// Selects the input that `name` stands for: an entry by its name as listed
// or as shown escaped, or else any input that the layer knows by that name
// (for ALSA, a device name such as "hw:1,0", "plughw:1", "default" or
// "pulse"), its entry if it has one and otherwise a new entry called
// `name`. False when neither knows the name.
bool SelectInput(WaveInApi& api, DeviceNames& devices, const std::string& name);

}  // namespace tonehark
