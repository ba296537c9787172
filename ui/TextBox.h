#pragma once

#include "analysis/DecodedText.h"

#include <QLineEdit>

namespace tonehark {

// A single-line text box with no length limit of its own: the decoded text
// grows for as long as keys are heard. A key is added at the end while the
// user's cursor, selection, scroll position and undo history stay as they
// are; a cursor at the end stays at the end.
class TextBox : public QLineEdit, public DecodedText {
public:
    explicit TextBox(QWidget* parent = nullptr);

    std::string text() const override;
    void setText(const std::string& text) override;
    void append(char key) override;
};

}  // namespace tonehark
