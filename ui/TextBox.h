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
// as the key stays in the text (TimedKeys), and what was measured of it.
// Its context menu adds "Copy with times" (the decoded keys of the
// selection, or of the whole text, one a line with its time), "Save
// keys..." (those of the whole text, into a file) and "Key details..." (a
// table of the selection's decoded keys, or of the whole text's, with their
// measures: KeyDetails).
class TextBox : public QLineEdit, public DecodedText {
public:
    explicit TextBox(QWidget* parent = nullptr);

    std::string text() const override;
    void setText(const std::string& text) override;
    void append(char key) override;

    // The key just appended at the end was heard at `heard`; its id, by
    // which its measures are told (0: it is not in the text).
    std::uint64_t keyHeard(char key, WallClock::time_point heard);
    // What was measured of the key `id`, once its tones have ended.
    void keyMeasured(std::uint64_t id, const KeyFigures& figures);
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
    // The decoded keys that Key details shows: the selection's, or all.
    std::vector<TimedKeys::Key> keysToShow() const;
    // Opens Key details on them (without waiting: capture goes on).
    void showKeyDetails();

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
