#pragma once

#include <string>

namespace tonehark {

enum class MessageIcon { Exclamation, Stop };

// Modal message boxes with a fixed text, a title, an icon and one OK button;
// showMessage returns when the user has closed the box.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void showMessage(const std::string& text, const std::string& title, MessageIcon icon) = 0;
};

}  // namespace tonehark
