// The controls that the analysis and the device list work through.

#include "tests/ui/TestColors.h"
#include "ui/DeviceComboBox.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"

#include <QAbstractItemView>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {


class PictureBoxTest : public ::testing::Test {
protected:
    PictureBoxTest()
    {
        box.setGeometry(96, 128, 255, 81);
        box.setBackColor(QColor(PaleYellow));
        box.setForeColor(QColor(Orange));
    }
    QRgb picture(int x, int y) const { return box.picture().toImage().pixel(x, y); }

    PictureBox box;
};

TEST_F(PictureBoxTest, DrawsInsideATwoPixelSunkenBorder)
{
    EXPECT_EQ(box.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(box.contentsRect(), QRect(2, 2, 251, 77));
    EXPECT_EQ(box.picture().size(), QSize(251, 77));
}

TEST_F(PictureBoxTest, ClearFillsWithTheBackgroundColour)
{
    box.moveTo(5, 70);
    box.lineTo(5, 10);
    box.clear();
    const QImage image = box.picture().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), PaleYellow) << x << ", " << y;
}

TEST_F(PictureBoxTest, LinesGoInTheForeColourFromTheCurrentPosition)
{
    box.clear();
    box.moveTo(10, 81);
    box.lineTo(10, 70);  // a bar 11 pixels high above the outer height
    EXPECT_EQ(picture(10, 76), Orange);
    EXPECT_EQ(picture(10, 71), Orange);
    EXPECT_EQ(picture(10, 69), PaleYellow);
    EXPECT_EQ(picture(9, 74), PaleYellow);
    EXPECT_EQ(picture(11, 74), PaleYellow);

    // The end of one line is where the next begins.
    box.lineTo(20, 70);
    EXPECT_EQ(picture(15, 70), Orange);
    EXPECT_EQ(picture(15, 71), PaleYellow);

    // A slanted line: one pixel a row along its way.
    box.lineTo(30, 60);
    EXPECT_EQ(picture(25, 65), Orange);
    EXPECT_EQ(picture(25, 63), PaleYellow);
    EXPECT_EQ(picture(25, 67), PaleYellow);
    EXPECT_EQ(picture(30, 60), Orange);
}

TEST_F(PictureBoxTest, BarsShorterThanTheBorderStayHidden)
{
    box.clear();
    box.moveTo(30, 81);
    box.lineTo(30, 78);  // 3 pixels: below the drawing area
    const QImage image = box.picture().toImage();
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(image.pixel(30, y), PaleYellow) << y;
}

TEST_F(PictureBoxTest, ShowsItsLastPictureWhenRepainted)
{
    box.clear();
    box.moveTo(40, 81);
    box.lineTo(40, 0);
    const QImage shown = box.grab().toImage();
    EXPECT_EQ(shown.pixel(2 + 40, 2 + 30), Orange);
    EXPECT_EQ(shown.pixel(2 + 41, 2 + 30), PaleYellow);
    EXPECT_NE(shown.pixel(0, 0), PaleYellow);  // the border
}

class DeviceComboBoxTest : public ::testing::Test {
protected:
    DeviceComboBoxTest()
    {
        box.addEntry("Card A", 0);
        box.addEntry("Card C", 2);
        box.addEntry("Card C", 5);
    }
    void type(const QString& text)
    {
        box.lineEdit()->selectAll();
        QTest::keyClicks(box.lineEdit(), text);
    }

    DeviceComboBox box;
};

TEST_F(DeviceComboBoxTest, KeepsEntriesInOrderWithTheirNumbers)
{
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "Card A");
    EXPECT_EQ(box.itemText(1), "Card C");
    box.select(1);
    EXPECT_EQ(box.selectedDevice(), 2u);
    EXPECT_EQ(box.currentText(), "Card C");
    // Entries with the same name keep their own numbers.
    box.select(2);
    EXPECT_EQ(box.selectedDevice(), 5u);
    box.select(0);
    EXPECT_EQ(box.selectedDevice(), 0u);
    EXPECT_EQ(box.currentText(), "Card A");
}

TEST_F(DeviceComboBoxTest, TypedTextThatIsNoEntryLeavesNoneSelected)
{
    box.select(1);
    type("hw:7");
    EXPECT_EQ(box.currentText(), "hw:7");
    EXPECT_EQ(box.selectedDevice(), std::nullopt);
    EXPECT_EQ(box.count(), 3);  // typing adds no entry
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.selectedDevice(), std::nullopt);

    // Choosing from the list again selects that entry.
    box.setCurrentIndex(2);
    EXPECT_EQ(box.selectedDevice(), 5u);
}

// Typed text means no entry even when it reads like an entry's name: Enter,
// or the focus leaving the field, neither completes nor picks an entry, and
// the typed text stays as typed.
TEST_F(DeviceComboBoxTest, TypedNameOfAnEntryStillMeansNoEntry)
{
    QLineEdit other;
    box.show();
    other.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.select(1);
    for (const char* typed : {"card a", "Card A", "Card", "Card C"}) {
        SCOPED_TRACE(typed);
        // Enter.
        box.setFocus();
        type(typed);
        EXPECT_EQ(box.currentText().toStdString(), typed);
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box.currentText().toStdString(), typed);
        EXPECT_EQ(box.selectedDevice(), std::nullopt);
        // The focus going to another window.
        box.select(1);
        type(typed);
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_EQ(box.currentText().toStdString(), typed);
        EXPECT_EQ(box.selectedDevice(), std::nullopt);
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }
    EXPECT_EQ(box.count(), 3);
}

// After typing, an entry picked from the list is selected again: from the
// drop-down, with the arrow keys, or by the program.
TEST_F(DeviceComboBoxTest, AnEntryPickedAfterTypingIsSelected)
{
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.select(0);

    // The drop-down, the entry that was current before the typing included.
    for (int entry : {0, 2}) {
        SCOPED_TRACE(entry);
        type("hw:7");
        ASSERT_EQ(box.selectedDevice(), std::nullopt);
        box.showPopup();
        QAbstractItemView* list = box.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QRect place = list->visualRect(list->model()->index(entry, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
        EXPECT_EQ(box.currentText(), box.itemText(entry));
        EXPECT_EQ(box.selectedDevice(), entry == 0 ? 0u : 5u);
    }

    type("Card A");
    QTest::keyClick(box.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(box.currentText(), "Card C");
    EXPECT_EQ(box.selectedDevice(), 2u);

    type("Card A");
    box.select(0);
    EXPECT_EQ(box.selectedDevice(), 0u);
}

TEST_F(DeviceComboBoxTest, ClearRemovesEveryEntry)
{
    box.clear();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.selectedDevice(), std::nullopt);
    box.addEntry("Only", 3);
    box.select(0);
    EXPECT_EQ(box.selectedDevice(), 3u);
}

TEST(TextBoxTest, HasNoLengthLimitOfItsOwn)
{
    TextBox box;
    const std::string longText(100000, '5');
    box.setText(longText);
    EXPECT_EQ(box.text(), longText);
    box.setText(box.text() + "#");
    EXPECT_EQ(box.text().size(), 100001u);
}

TEST(TextBoxTest, KeepsWhatTheUserTypedAndCarriesUtf8)
{
    TextBox box;
    box.setText(std::string(" "));
    box.setCursorPosition(1);
    QTest::keyClicks(&box, "call ");
    EXPECT_EQ(box.text(), " call ");
    box.setText(box.text() + "5");
    EXPECT_EQ(box.text(), " call 5");
    box.setText(std::string("Grüße 1"));
    EXPECT_EQ(box.QLineEdit::text(), QString::fromUtf8("Grüße 1"));
    EXPECT_EQ(box.text(), "Grüße 1");
}

// Where the user is in the text: the cursor and, when something is selected,
// the selection's start and length (negative: the cursor is at its start).
struct Place {
    int cursor;
    int selectionFrom = -1;
    int selectionLength = 0;
};

struct AppendCase {
    const char* name;
    Place before;
    Place after;
};

class TextBoxAppendTest : public ::testing::TestWithParam<AppendCase> {};

// A decoded key lands at the end; the user's cursor and selection stay.
TEST_P(TextBoxAppendTest, KeepsTheUsersCursorAndSelection)
{
    const AppendCase& c = GetParam();
    TextBox box;
    box.setText(std::string(" call 12"));
    if (c.before.selectionFrom >= 0)
        box.setSelection(c.before.selectionFrom, c.before.selectionLength);
    else
        box.setCursorPosition(c.before.cursor);
    ASSERT_EQ(box.cursorPosition(), c.before.cursor);
    const QString selected = box.selectedText();

    box.append('5');
    box.append('#');

    EXPECT_EQ(box.text(), " call 125#");
    EXPECT_EQ(box.cursorPosition(), c.after.cursor);
    EXPECT_EQ(box.selectedText(), selected);
    EXPECT_EQ(box.selectionStart(), c.after.selectionFrom);
}

INSTANTIATE_TEST_SUITE_P(
    Places, TextBoxAppendTest,
    ::testing::Values(AppendCase{"CursorAtTheEndStaysAtTheEnd", {8}, {10}},
                      AppendCase{"CursorInsideStays", {3}, {3}},
                      AppendCase{"CursorAtTheStartStays", {0}, {0}},
                      AppendCase{"SelectionStays", {5, 1, 4}, {5, 1, 4}},
                      AppendCase{"SelectionMadeLeftwardsStays", {1, 5, -4}, {1, 1, 4}},
                      AppendCase{"SelectionToTheEndTakesNoKeyIn", {8, 6, 2}, {8, 6, 2}},
                      AppendCase{"EverythingSelectedStaysSo", {8, 0, 8}, {8, 0, 8}}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(TextBoxTest, AppendingKeepsTheUndoHistory)
{
    TextBox box;
    box.setText(std::string(" 12"));
    box.setCursorPosition(2);
    QTest::keyClicks(&box, "x");
    ASSERT_EQ(box.text(), " 1x2");

    box.append('5');
    EXPECT_EQ(box.text(), " 1x25");
    EXPECT_EQ(box.cursorPosition(), 3);
    // Undo takes back the key, then what the user typed.
    box.undo();
    EXPECT_EQ(box.text(), " 1x2");
    box.undo();
    EXPECT_EQ(box.text(), " 12");
}

// Where the cursor shows, scroll position included.
QRect ShownCursor(const TextBox& box)
{
    return box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

TEST(TextBoxTest, AppendingKeepsTheScrollPosition)
{
    TextBox box;
    box.resize(161, 25);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setText(" " + std::string(60, '7'));

    // Scrolled to the start: the start stays in view.
    box.home(false);
    box.repaint();
    const QRect atStart = ShownCursor(box);
    box.append('5');
    box.repaint();
    EXPECT_EQ(ShownCursor(box), atStart);

    // At the end: the view follows the cursor to the new end.
    box.end(false);
    box.repaint();
    const QRect atEnd = ShownCursor(box);
    for (int i = 0; i < 10; ++i)
        box.append('9');
    box.repaint();
    EXPECT_EQ(box.cursorPosition(), box.QLineEdit::text().size());
    EXPECT_EQ(ShownCursor(box), atEnd);
}

}  // namespace
}  // namespace tonehark::testing
