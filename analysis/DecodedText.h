#pragma once

#include <string>

namespace tonehark {

// The text that decoded keys are appended to (UTF-8). Whatever holds it may
// also be edited by the user between blocks.
class DecodedText {
public:
    virtual ~DecodedText() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    // Appends one decoded key: afterwards the text is what it was followed by
    // the key. A holder that the user works in may do it without setting the
    // whole text anew, so that the user's place in it stays.
    virtual void append(char key) { setText(text() + key); }
};

}  // namespace tonehark
