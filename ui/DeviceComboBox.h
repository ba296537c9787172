#pragma once

#include "capture/DeviceList.h"

#include <QComboBox>

namespace tonehark {

// The device list: a drop-down list with a text field the user may type
// into. Each entry carries its device number. An entry counts as selected
// once it is chosen, by the program or by the user from the list (the
// drop-down, the arrow keys, the wheel); text that the user types leaves
// none selected, even when it reads like an entry's name, until an entry is
// chosen again. Typing completes nothing, and Enter or leaving the field
// keeps the typed text as it is.
class DeviceComboBox : public QComboBox, public DeviceBox {
public:
    explicit DeviceComboBox(QWidget* parent = nullptr);

    void clear() override;
    void addEntry(const std::string& name, UINT deviceNumber) override;
    int count() const override;
    void select(int position) override;
    std::optional<UINT> selectedDevice() const override;
    UINT deviceAt(int position) const override;

private:
    void entryChosen();

    bool Typed = false;  // the field holds what the user typed
    // The combo box itself is taking the typed text for the entry of the
    // same name, when editing finishes.
    bool Matching = false;
};

}  // namespace tonehark
