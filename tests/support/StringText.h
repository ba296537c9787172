#pragma once

#include "analysis/DecodedText.h"

#include <string>

namespace tonehark::testing {

// The decoded text held in a plain string, starting as a single space.
class StringText : public DecodedText {
public:
    std::string text() const override { return value; }
    void setText(const std::string& text) override { value = text; }

    std::string value = " ";
};

}  // namespace tonehark::testing
