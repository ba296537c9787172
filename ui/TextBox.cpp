#include "ui/TextBox.h"

#include <limits>

namespace tonehark {

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

std::string TextBox::text() const
{
    return QLineEdit::text().toStdString();
}

void TextBox::setText(const std::string& text)
{
    QLineEdit::setText(QString::fromStdString(text));
}

}  // namespace tonehark
