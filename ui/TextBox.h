#pragma once

#include "analysis/DecodedText.h"

#include <QLineEdit>

namespace tonehark {

// A single-line text box with no length limit of its own: the decoded text
// grows for as long as keys are heard.
class TextBox : public QLineEdit, public DecodedText {
public:
    explicit TextBox(QWidget* parent = nullptr);

    std::string text() const override;
    void setText(const std::string& text) override;
};

}  // namespace tonehark
