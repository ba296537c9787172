#pragma once

#include "capture/UserMessages.h"

class QWidget;

namespace tonehark {

// The program's message boxes: modal, with a fixed text, a title, an icon and
// one OK button.
class MessageBoxes : public UserMessages {
public:
    explicit MessageBoxes(QWidget* owner) : Owner(owner) {}

    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;

private:
    QWidget* Owner;
};

}  // namespace tonehark
