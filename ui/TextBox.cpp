#include "ui/TextBox.h"

#include "output/Printable.h"
#include "ui/KeyDetails.h"
#include "ui/KeyFile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionFrame>

#include <limits>

namespace tonehark {

namespace {

// The toolkit's room between the text area's edge and the text, and how far
// its cursor's rectangle reaches left of the cursor.
constexpr int TextMargin = 2;
constexpr int CursorRectLeft = 5;

std::u16string_view Units(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this, &TextBox::textEdited);
}

std::string TextBox::text() const
{
    return QLineEdit::text().toStdString();
}

void TextBox::setText(const std::string& text)
{
    QLineEdit::setText(QString::fromStdString(text));
}

void TextBox::textEdited(const QString& now)
{
    // Every change, the keys appended included: the cursor tells where an
    // edit of repeated characters was made.
    Keys.edited(Difference(Units(Shown), Units(now), static_cast<std::size_t>(cursorPosition())));
    Shown = now;
}

QRect TextBox::lineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this) - textMargins();
    return contents.adjusted(TextMargin, 0, -TextMargin, 0);
}

bool TextBox::cursorShown() const
{
    // As the box paints: the cursor shows from the line's left edge on, up
    // to but not on its right edge.
    const int x = cursorRect().left() + CursorRectLeft;
    const QRect line = lineRect();
    return x >= line.left() && x < line.left() + line.width();
}

void TextBox::scrollToCursor()
{
    // Painted off screen: nothing shows, but the box scrolls as it would.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    render(&scratch, QPoint(), QRegion(), {});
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
    // The view shows the end: it follows the key. (With the cursor at the
    // end, the box does so by itself.)
    const bool follow = !cursorAtEnd && cursorShown();
    insert(QString(QLatin1Char(key)));
    if (follow) {
        scrollToCursor();
    }

    if (selected > 0) {
        // The cursor is at one end of the selection: set it from the other.
        if (cursor == selectedFrom)
            setSelection(selectedFrom + selected, -selected);
        else
            setSelection(selectedFrom, selected);
    } else if (!cursorAtEnd) {
        setCursorPosition(cursor);
        // The box always shows its cursor: one that following the key took
        // out of sight goes to the end, where the view is.
        if (follow && !cursorShown())
            end(false);
    }
}

std::uint64_t TextBox::keyHeard(char key, WallClock::time_point heard)
{
    const QString now = QLineEdit::text();
    if (!now.isEmpty() && now.back() == QLatin1Char(key))
        return Keys.heard(static_cast<std::size_t>(now.size() - 1), key, heard);
    return 0;
}

void TextBox::keyMeasured(std::uint64_t id, const KeyFigures& figures)
{
    Keys.measured(id, figures);
}

std::vector<TimedKeys::Key> TextBox::keysToShow() const
{
    if (!hasSelectedText())
        return Keys.all();
    return Keys.between(static_cast<std::size_t>(selectionStart()), static_cast<std::size_t>(selectionEnd()));
}

std::string TextBox::linesToCopy() const
{
    return TimedKeyLines(keysToShow());
}

void TextBox::showKeyDetails()
{
    // Window-modal and without a loop of its own, as Save keys.
    auto* details = new KeyDetails(keysToShow(), ProfileFolders(), window());
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->open();
}

void TextBox::copyWithTimes()
{
    QApplication::clipboard()->setText(QString::fromStdString(linesToCopy()));
}

void TextBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* copy = menu->addAction(QStringLiteral("Copy &with times"), this, &TextBox::copyWithTimes);
    copy->setObjectName(QStringLiteral("copyWithTimes"));
    copy->setEnabled(!linesToCopy().empty());
    QAction* save = menu->addAction(QStringLiteral("&Save keys\u2026"), this, &TextBox::saveKeys);
    save->setObjectName(QStringLiteral("saveKeys"));
    save->setEnabled(!Keys.all().empty());
    QAction* details = menu->addAction(QStringLiteral("Key &details\u2026"), this, &TextBox::showKeyDetails);
    details->setObjectName(QStringLiteral("keyDetails"));
    details->setEnabled(!keysToShow().empty());
    menu->popup(event->globalPos());
}

void TextBox::saveKeys()
{
    // Window-modal and without a loop of its own, so that capture, which runs
    // in the handler of Start, goes on while the user chooses.
    auto* dialog = new QFileDialog(window(), QStringLiteral("Save keys"), QDir::home().filePath("keys.txt"),
                                   QStringLiteral("Text files (*.txt);;All files (*)"));
    dialog->setObjectName(QStringLiteral("saveKeysDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { saveKeysTo(path); });
    dialog->open();
}

bool TextBox::saveKeysTo(const QString& path)
{
    const std::string error = WriteFileWhole(path, TimedKeyLines(Keys.all()));
    if (error.empty())
        return true;
    // Told without waiting for the user, as the dialog was.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Woops"),
                                QString::fromStdString("Cannot save the keys to " + Printable(path.toStdString()) +
                                                       ": " + error),
                                QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

}  // namespace tonehark
