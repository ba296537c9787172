/*
 * Checks the main window as loading leaves it: which devices are listed, a blank spectrum area,
 * the buttons, the start focus, the capture loop's values, and that no device is opened. It also
 * checks the window's caption, size, frame and resizing, and each control's name, place, font and
 * colours. The last tests cover the tab order, the focus ring drawn on the spectrum area, and
 * which keys press buttons. Every test calls the fixture's load() first, and the pixel values rely
 * on 96 dots per inch.
 */
#include "tests/ui/Form1Fixture.h"
#include "tones/ToneGenerator.h"
#include "tests/ui/ScriptedWindow.h"
#include "tests/ui/ModalBoxCloser.h"
#include "tests/ui/Settle.h"
#include "tests/ui/TestColors.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>
#include <vector>

namespace tonehark::testing {
namespace {

TEST_F(Form1Test, StartsWithTheFirstDeviceAPlainDisplayAndFocusOnStart)
{
    load();
    // All the pixel positions and sizes in this file are in device pixels at 96 dpi, so on any
    // other setting the test stops here rather than failing on every geometry check.
    ASSERT_EQ(form.logicalDpiY(), 96) << "the pixel values below hold at 96 dots per inch";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Three devices are scripted but only two are listed: Line B, which offers only
    // WAVE_FORMAT_1S16, is left out. That puts USB C, device number 2, at index 1.
    EXPECT_EQ(form.DeviceBox->count(), 2);
    EXPECT_EQ(form.DeviceBox->currentText(), "Mic A");
    EXPECT_EQ(form.DeviceBox->itemText(1), "USB C");
    EXPECT_EQ(form.DeviceBox->selectedDevice(), 0u);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " ");

    // No bar has been drawn yet, so every pixel of the drawing area holds the background colour.
    const QImage picture = form.Display->picture().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), PaleYellow) << x << ", " << y;

    for (QPushButton* button : {form.Start, form.Close, form.Command1, form.About}) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), form.Start);

    // BaseLine equals the Display's outer height of 81 from its geometry.
    EXPECT_EQ(form.captureLoop().BaseLine, 81);
    EXPECT_EQ(form.captureLoop().BarScale, 100);
    // Both entries match a 10-bit bit-reversal table: 1 (0000000001) maps to 512 (1000000000), and
    // 1023, which is all ones, maps to itself.
    EXPECT_EQ(form.captureLoop().audioFFT().reversedBits()[1], 512);
    EXPECT_EQ(form.captureLoop().audioFFT().reversedBits()[1023], 1023);
    // Loading lists the devices but opens none of them.
    EXPECT_EQ(api.count("open"), 0);
}

TEST_F(Form1Test, WindowHasItsCaptionSizeAndFrame)
{
    load();
    EXPECT_EQ(form.windowTitle(), "Tonehark (N0CALL)");
    EXPECT_EQ(form.size(), QSize(459, 359));
    const Qt::WindowFlags flags = form.windowFlags();
    // Masking the flags down to the window type checks for a plain top-level window rather than a
    // dialog or tool window. Different minimum and maximum sizes mean the frame can resize it.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_NE(form.minimumSize(), form.maximumSize());

    // A larger window moves no control.
    const QRect startPlace = form.Start->geometry();
    form.resize(800, 600);
    Settle();
    EXPECT_EQ(form.Start->geometry(), startPlace);
    const QImage shown = form.grab().toImage();
    const QRgb buttonFace = form.palette().color(QPalette::Button).rgb();
    // Points outside the original 459 by 359 area show only the button face, so the space gained
    // by resizing stays empty.
    EXPECT_EQ(shown.pixel(700, 100), buttonFace);
    EXPECT_EQ(shown.pixel(100, 550), buttonFace);
    EXPECT_EQ(shown.pixel(639, 5), qRgb(0, 57, 173));
}

// A pointSize of 0 skips the font checks. text is compared only for push buttons, so the strings
// given for Text1 and DeviceBox are never checked through it.
struct ControlCase {
    const char* name;
    QRect geometry;
    double pointSize;  // 0: no text
    const char* text;
};

TEST_F(Form1Test, ControlsHaveTheirNamesPlacesAndFonts)
{
    load();
    const ControlCase cases[] = {
        {"Text1", QRect(96, 56, 161, 25), 9.75, " "},
        {"Command1", QRect(288, 56, 65, 33), 9.75, "C&lear"},
        {"Display", QRect(96, 128, 255, 81), 0, nullptr},
        {"DeviceBox", QRect(104, 232, 249, 24), 9.75, "Mic A"},
        {"Start", QRect(40, 304, 89, 33), 12, "&Start"},
        {"Close", QRect(184, 304, 89, 33), 12, "&Close"},
        {"About", QRect(330, 304, 89, 33), 12, "&About"},
    };
    for (const ControlCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        auto* control = form.findChild<QWidget*>(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), expected.geometry);
        if (expected.pointSize > 0) {
            EXPECT_DOUBLE_EQ(control->font().pointSizeF(), expected.pointSize);
            EXPECT_EQ(control->font().weight(), QFont::Normal);
            EXPECT_FALSE(control->font().italic());
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), expected.text);
        }
    }
    EXPECT_EQ(form.DeviceBox->currentText(), "Mic A");
    EXPECT_TRUE(form.DeviceBox->isEditable());
    // QLineEdit's own default limit is 32767 characters, and Text1's limit must be at least 2^30.
    EXPECT_GE(form.Text1->maxLength(), 1 << 30);

    EXPECT_EQ(form.Text1->palette().color(QPalette::Base), QColor(255, 255, 192));
    EXPECT_EQ(form.DeviceBox->palette().color(QPalette::Base), QColor(255, 255, 192));
    EXPECT_EQ(form.Display->backColor(), QColor(255, 255, 192));
    EXPECT_EQ(form.Display->foreColor(), QColor(255, 128, 0));
    EXPECT_EQ(form.Display->fillColor(), QColor(255, 255, 255));
}

TEST_F(Form1Test, TabOrderRunsFromStartToTheDeviceList)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // order[0] is Start, which has the focus after loading, and the closing Start checks that Tab
    // wraps round. Each step presses Tab on whichever widget holds the focus at that moment.
    const std::vector<QWidget*> order{form.Start, form.Close, form.About, form.Display,
                                      form.Text1, form.Command1, form.DeviceBox, form.Start};
    for (std::size_t step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The device list's text field takes the focus on the list's behalf.
        while (focus != nullptr && focus->parentWidget() != &form)
            focus = focus->parentWidget();
        EXPECT_EQ(focus, order[step]) << "step " << step;
    }
}

// The spectrum area takes the focus on Tab and shows it: a ring in the
// highlight colour just inside its border, gone again when the focus moves
// on.
TEST_F(Form1Test, DisplayShowsAFocusMarkWhileItHasTheFocus)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QRgb mark = form.Display->palette().color(QPalette::Highlight).rgb();
    ASSERT_NE(mark, PaleYellow);
    // Marked pixels on the drawing area's outermost ring and just inside it.
    const auto marked = [&] {
        const QImage shown = form.Display->grab().toImage();
        const QRect area = form.Display->contentsRect();
        int ring = 0;
        int inside = 0;
        // The top and bottom rows are walked in full and the side columns without their end
        // pixels, so each corner is counted once. The inner ring, one pixel in, is walked the same
        // way.
        for (int x = area.left(); x <= area.right(); ++x)
            ring += (shown.pixel(x, area.top()) == mark) + (shown.pixel(x, area.bottom()) == mark);
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            ring += (shown.pixel(area.left(), y) == mark) + (shown.pixel(area.right(), y) == mark);
        for (int x = area.left() + 1; x < area.right(); ++x)
            inside += (shown.pixel(x, area.top() + 1) == mark) + (shown.pixel(x, area.bottom() - 1) == mark);
        for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
            inside += (shown.pixel(area.left() + 1, y) == mark) + (shown.pixel(area.right() - 1, y) == mark);
        return std::pair{ring, inside};
    };
    // The outer ring of the 251 by 77 area has 2 × (251 + 77) − 4 = 652 pixels, the 4 removing the
    // corners that the two sums would count twice.
    const int ringLength = 2 * (251 + 77) - 4;
    EXPECT_EQ(marked(), std::pair(0, 0));

    form.About->setFocus();
    QTest::keyClick(form.About, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.Display);
    const auto [ring, inside] = marked();
    EXPECT_EQ(ring, ringLength);
    // The mark is exactly one pixel wide: it covers the whole outer ring and leaves the next ring
    // in unmarked.
    EXPECT_EQ(inside, 0);

    QTest::keyClick(form.Display, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.Text1);
    EXPECT_EQ(marked(), std::pair(0, 0));
}

// No default or cancel button: Enter presses a button only while it holds
// the focus, and Esc presses none.
TEST_F(Form1Test, EnterPressesOnlyTheFocusedButton)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Text1->setText(std::string(" 12"));
    form.Text1->setFocus();
    QTest::keyClick(form.Text1, Qt::Key_Return);
    QTest::keyClick(form.Text1, Qt::Key_Escape);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 12");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.aboutWindow(), nullptr);

    form.Command1->setFocus();
    QTest::keyClick(form.Command1, Qt::Key_Escape);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 12");
    QTest::keyClick(form.Command1, Qt::Key_Return);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " ");

    form.About->setFocus();
    // Space presses a focused push button just as Return does, so About opens its window.
    QTest::keyClick(form.About, Qt::Key_Space);
    EXPECT_NE(form.aboutWindow(), nullptr);
}

}  // namespace
}  // namespace tonehark::testing
