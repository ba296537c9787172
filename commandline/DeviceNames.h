#pragma once

#include "capture/DeviceList.h"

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

    // The position of the first entry called `name`, or of the first whose
    // name shown escaped (Printable, as --list-devices prints it) is `name`.
    std::optional<int> find(const std::string& name) const;

    std::vector<Entry> entries;
    std::optional<int> selected;
};

}  // namespace tonehark
