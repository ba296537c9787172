#pragma once

#include "analysis/DecodedText.h"

#include <string>

namespace tonehark {

// The decoded text as the key detector sees it where the keys are taken
// down as they come (KeyListener) instead: no text is kept, so nothing
// grows with a long recording or capture.
class DiscardedText : public DecodedText {
public:
    std::string text() const override { return {}; }
    void setText(const std::string& /*text*/) override {}
    void append(char /*key*/) override {}
};

}  // namespace tonehark
