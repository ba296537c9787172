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

void TextBox::append(char key)
{
    // The line edit inserts only at its cursor, so the cursor goes to the end
    // for the insertion and then back to where the user left it, with the
    // selection it had, before anything is painted. The insertion is an edit
    // like any other: the undo history keeps what came before it.
    const int cursor = cursorPosition();
    const int selectedFrom = selectionStart();
    const int selected = selectionLength();
    const bool cursorAtEnd = selected == 0 && cursor == QLineEdit::text().size();

    end(false);
    insert(QString(QLatin1Char(key)));

    if (selected > 0) {
        // The cursor is at one end of the selection: set it from the other.
        if (cursor == selectedFrom)
            setSelection(selectedFrom + selected, -selected);
        else
            setSelection(selectedFrom, selected);
    } else if (!cursorAtEnd) {
        setCursorPosition(cursor);
    }
}

}  // namespace tonehark
