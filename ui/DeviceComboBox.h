#pragma once

#include "capture/DeviceList.h"

#include <QComboBox>

namespace tonehark {

// The device list: a drop-down list with a text field the user may type
// into. Each entry carries its device number. An entry counts as selected
// while the text field shows that entry's name; typed text that is no entry
// leaves none selected.
class DeviceComboBox : public QComboBox, public DeviceBox {
public:
    explicit DeviceComboBox(QWidget* parent = nullptr);

    void clear() override;
    void addEntry(const std::string& name, UINT deviceNumber) override;
    int count() const override;
    void select(int position) override;
    std::optional<UINT> selectedDevice() const override;
};

}  // namespace tonehark
