// The decoded text's view while keys come: it follows the newest key while
// it shows the end of the text, as a terminal's does, wherever the user's
// cursor is; moved away from the end, it stays.

#include "ui/TextBox.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tonehark::testing {
namespace {

// Where the text box shows place `at` of its text as it is scrolled now
// (the box scrolls only when it paints; the cursor is put back).
int ShownX(TextBox& box, int at)
{
    const int cursor = box.cursorPosition();
    const int from = box.selectionStart();
    const int length = box.selectionLength();
    box.setCursorPosition(at);
    const int x = box.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    if (length > 0)
        box.setSelection(cursor == from ? from + length : from, cursor == from ? -length : length);
    else
        box.setCursorPosition(cursor);
    return x;
}

bool Shows(TextBox& box, int at)
{
    const int x = ShownX(box, at);
    return x >= 0 && x < box.width();
}

int End(const TextBox& box)
{
    return static_cast<int>(box.QLineEdit::text().size());
}

struct ViewCase {
    const char* what;
    // Puts the user's cursor and the view in place (the box painted before).
    std::function<void(TextBox&)> place;
    bool followsTheKeys;    // the end shows after the keys
    bool cursorToTheEnd;    // the cursor went to the end (else: stayed where it was)
};

void PrintTo(const ViewCase& c, std::ostream* out)
{
    *out << c.what;
}

class TextBoxView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TextBoxView, FollowsTheNewestKeyWhileItShowsTheEnd)
{
    const ViewCase& c = GetParam();
    TextBox box;
    box.resize(161, 25);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setText(" " + std::string(40, '7'));
    box.repaint();
    ASSERT_FALSE(Shows(box, 0)) << "the text must be longer than the view";
    c.place(box);
    box.repaint();
    const int cursor = box.cursorPosition();
    const QString selected = box.selectedText();
    ASSERT_TRUE(Shows(box, cursor));

    // Keys come, a block apart: the box is painted between them.
    for (int key = 0; key < 6; ++key) {
        box.append('9');
        box.repaint();
    }

    EXPECT_EQ(box.QLineEdit::text().toStdString(), " " + std::string(40, '7') + "999999");
    EXPECT_EQ(Shows(box, End(box)), c.followsTheKeys);
    EXPECT_EQ(box.cursorPosition(), c.cursorToTheEnd ? End(box) : cursor);
    EXPECT_EQ(box.selectedText(), selected);
    EXPECT_TRUE(Shows(box, box.cursorPosition())) << "the box shows its cursor";
}

INSTANTIATE_TEST_SUITE_P(
    Places, TextBoxView,
    ::testing::Values(
        ViewCase{"CursorAtTheEnd", [](TextBox& box) { box.end(false); }, true, true},
        // A click into the text, near its end: the view stays at the end.
        ViewCase{"ClickedNearTheEnd", [](TextBox& box) { box.setCursorPosition(End(box) - 2); }, true, false},
        // A click at the view's left edge: the keys push the cursor out of
        // sight, so it goes along with the view.
        ViewCase{"ClickedAtTheLeftOfTheView",
                 [](TextBox& box) {
                     int at = End(box);
                     while (at > 0 && Shows(box, at - 1))
                         --at;
                     box.setCursorPosition(at);
                 },
                 true, true},
        ViewCase{"SelectedNearTheEnd", [](TextBox& box) { box.setSelection(End(box) - 3, 2); }, true, false},
        // Moved away to read: the view stays.
        ViewCase{"MovedToTheStart", [](TextBox& box) { box.home(false); }, false, false},
        ViewCase{"MovedOutOfSightOfTheEnd", [](TextBox& box) { box.setCursorPosition(5); }, false, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
