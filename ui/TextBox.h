#pragma once

#include "analysis/DecodedText.h"
#include "output/TimedKeys.h"

#include <QLineEdit>

namespace tonehark {

// A single-line text box with no length limit of its own: the decoded text
// grows for as long as keys are heard. A key is added at the end while the
// user's cursor, selection and undo history stay as they are; a cursor at
// the end stays at the end.
//
// The view follows the newest key while it shows the end of the text, as a
// terminal's does, wherever the cursor is; a cursor that this would take
// out of sight goes along to the end (a selection stays, and keeps the view
// with it). A view that does not show the end stays where it is.
//
// The box keeps the time at which each decoded key was heard, for as long
// as the key stays in the text (TimedKeys). Its context menu adds "Copy
// with times" (the decoded keys of the selection, or of the whole text,
// one a line with its time) and "Save keys..." (those of the whole text,
// into a file).
class TextBox : public QLineEdit, public DecodedText {
public:
    explicit TextBox(QWidget* parent = nullptr);

    std::string text() const override;
    void setText(const std::string& text) override;
    void append(char key) override;

    // The key just appended at the end was heard at `heard`.
    void keyHeard(char key, WallClock::time_point heard);
    const TimedKeys& timedKeys() const { return Keys; }

    // The lines that "Copy with times" copies.
    std::string linesToCopy() const;
    void copyWithTimes();
    // Asks for a file (without waiting: capture goes on meanwhile) and saves
    // the keys into it.
    void saveKeys();
    // Writes the lines of every key in the text into the file, whole or not
    // at all; a failure is told in a message box. Whether it worked.
    bool saveKeysTo(const QString& path);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The part of the box in which the text shows.
    QRect lineRect() const;
    // Whether the cursor shows in that part, with the box scrolled as it is.
    bool cursorShown() const;
    // Scrolls the box to show its cursor (it scrolls only as it paints).
    void scrollToCursor();
    void textEdited(const QString& now);

    TimedKeys Keys;
    QString Shown;  // the text as it was before the last change
};

}  // namespace tonehark
