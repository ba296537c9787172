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
};

}  // namespace tonehark
