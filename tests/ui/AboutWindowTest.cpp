/*
 * Tests the About dialog frmAbout: its fixed size and place, window flags, label texts and fonts,
 * the two-line separator, the OK button and focus, the painted backdrop, and four ways of closing
 * it. The fixture holds the dialog in a QPointer, which becomes null once the dialog is destroyed,
 * so a closing test can check that the window deleted itself. TearDown deletes whatever is left
 * and calls Settle. Every pixel value assumes 96 logical dots per inch, which SetUp checks first.
 */
#include "tests/ui/Settle.h"
#include "ui/LineControl.h"
#include "ui/WindowFonts.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace tonehark::testing {
namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        about = new frmAbout;
        // An ASSERT failing in SetUp stops the test before any pixel checks run.
        ASSERT_EQ(about->logicalDpiX(), 96) << "the pixel values below hold at 96 dots per inch";
    }
    void TearDown() override
    {
        // If a closing test already destroyed the dialog, data() is null and this delete does
        // nothing.
        delete about.data();
        Settle();
    }

    QPointer<frmAbout> about;
};

TEST_F(AboutWindowTest, IsAFixedDialogAtItsPlace)
{
    EXPECT_EQ(about->windowTitle(), "About Tonehark");
    // With minimum and maximum size both equal to the size, the dialog cannot be resized.
    EXPECT_EQ(about->geometry(), QRect(156, 129, 382, 237));
    EXPECT_EQ(about->minimumSize(), QSize(382, 237));
    EXPECT_EQ(about->maximumSize(), QSize(382, 237));
    const Qt::WindowFlags flags = about->windowFlags();
    // WindowType_Mask strips the hint bits, so only the window type is compared.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about->isModal());
}

// What one label must show: its object name, text, geometry, point size and horizontal alignment.
struct LabelCase {
    const char* name;
    const char* text;
    QRect geometry;
    double pointSize;
    Qt::Alignment horizontal;
};

TEST_F(AboutWindowTest, LabelsHaveTheirTextsPlacesAndFonts)
{
    const LabelCase cases[] = {
        {"lblTitle", "Tonehark", QRect(48, 16, 259, 32), 18, Qt::AlignHCenter},
        {"Label1", "Decodes DTMF tones using the sound card..", QRect(48, 48, 273, 41), 12, Qt::AlignHCenter},
        {"lblDescription", AboutCredits, QRect(56, 104, 259, 86), 12, Qt::AlignLeft},
    };
    for (const LabelCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        auto* label = about->findChild<QLabel*>(expected.name);
        ASSERT_NE(label, nullptr);
        // Texts are compared after UTF-8 decoding, so AboutCredits may hold non-ASCII characters.
        EXPECT_EQ(label->text(), QString::fromUtf8(expected.text));
        EXPECT_EQ(label->geometry(), expected.geometry);
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), expected.pointSize);
        EXPECT_EQ(label->font().weight(), QFont::Normal);
        EXPECT_FALSE(label->font().italic());
        // The vertical alignment bits are masked off, so only the horizontal alignment is
        // compared.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, expected.horizontal);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_FALSE(label->autoFillBackground());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(about->lblTitle->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(about->lblDescription->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    // Label1 takes its colour from the application palette, while the other two labels are fixed
    // at black.
    EXPECT_EQ(about->Label1->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::ButtonText));
}

TEST_F(AboutWindowTest, CreditsFitTheirLabel)
{
    QLabel* label = about->lblDescription;
    // Measured with the label's width and a height of 10000, the wrapped credits must still fit
    // the label's real height.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                           Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.height(), label->height());
    EXPECT_TRUE(label->text().contains("Tonehark team"));
    EXPECT_TRUE(label->text().contains("radix-2 decimation-in-time"));
}

TEST_F(AboutWindowTest, TwoToneSeparatorGreyOverWhite)
{
    // Two LineControls share the name Line1 and are told apart by their "index" property and their
    // slot in about->Line1.
    const QList<LineControl*> lines = about->findChildren<LineControl*>("Line1");
    ASSERT_EQ(lines.size(), 2);
    LineControl* white = about->Line1[0];
    LineControl* grey = about->Line1[1];
    EXPECT_EQ(white->property("index").toInt(), 0);
    EXPECT_EQ(grey->property("index").toInt(), 1);
    EXPECT_EQ(white->borderColor(), QColor(255, 255, 255));
    EXPECT_EQ(white->borderWidth(), 2);
    EXPECT_EQ(grey->borderColor(), QColor(128, 128, 128));
    EXPECT_EQ(grey->borderWidth(), 1);
    // Grey covers x 6 to 376 on row 192, and white covers x 7 to 376 on rows 192 and 193. Grey is
    // drawn on top, so white shows only on row 193 and only from x = 7.
    EXPECT_EQ(grey->geometry(), QRect(6, 192, 371, 1));
    EXPECT_EQ(white->geometry(), QRect(7, 192, 370, 2));

    // Drawn, the grey row shows at y = 192 and the white one below it.
    const QImage shown = about->grab().toImage();
    EXPECT_EQ(shown.pixel(6, 192), qRgb(128, 128, 128));
    EXPECT_EQ(shown.pixel(200, 192), qRgb(128, 128, 128));
    EXPECT_EQ(shown.pixel(200, 193), qRgb(255, 255, 255));
    EXPECT_NE(shown.pixel(6, 193), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(7, 193), qRgb(255, 255, 255));
}

TEST_F(AboutWindowTest, OkIsTheDefaultButtonAndHoldsTheFocus)
{
    QPushButton* ok = about->findChild<QPushButton*>("cmdOK");
    ASSERT_EQ(ok, about->cmdOK);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(136, 200, 84, 23));
    EXPECT_TRUE(ok->isDefault());
    // The button keeps the application's default button font.
    EXPECT_EQ(ok->font(), QApplication::font(ok));
    about->show();
    // The window must be active before focus can be checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    EXPECT_EQ(QApplication::focusWidget(), ok);
    // Tab keeps it there: nothing else takes the focus.
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
}

TEST_F(AboutWindowTest, ShowsTheBackdropAroundTheTexts)
{
    const QImage shown = about->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(382, 237));
    EXPECT_EQ(shown.pixel(1, 1), qRgb(145, 189, 249));     // the lightest band
    EXPECT_EQ(shown.pixel(380, 2), qRgb(0, 57, 173));      // deep blue
    // The point (60, 20) lies inside lblTitle's rectangle, yet the backdrop shows there because
    // the labels do not fill their background.
    EXPECT_EQ(shown.pixel(60, 20), qRgb(145, 189, 249));   // inside the title label, left of its text
}

enum class Closing { OkClick, Enter, Escape, CloseBox };

// These names serve both as test-name suffixes and for printing the parameter.
const char* WayName(Closing closing)
{
    switch (closing) {
    case Closing::OkClick: return "OkClicked";
    case Closing::Enter: return "EnterPressed";
    case Closing::Escape: return "EscPressed";
    case Closing::CloseBox: return "CloseBox";
    }
    // Reached only for a value outside the four enumerators.
    return "Unknown";
}

// gtest finds this PrintTo by argument-dependent lookup and uses it in failure messages.
void PrintTo(Closing closing, std::ostream* out)
{
    *out << WayName(closing);
}

// Reuses the fixture, so each closing case gets a fresh dialog and the same TearDown.
class AboutClosingTest : public AboutWindowTest, public ::testing::WithParamInterface<Closing> {};

TEST_P(AboutClosingTest, ClosesAndDestroysTheWindow)
{
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    switch (GetParam()) {
    case Closing::OkClick: QTest::mouseClick(about->cmdOK, Qt::LeftButton); break;
    // Enter and Escape go to whichever widget has focus, which the earlier focus test showed to be
    // OK.
    case Closing::Enter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
    case Closing::Escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
    case Closing::CloseBox: about->close(); break;
    }
    // A dialog that is already destroyed counts as hidden; a living one must no longer be visible.
    ASSERT_FALSE(about.isNull() ? false : about->isVisible());
    Settle();
    // After Settle the dialog must be gone and not merely hidden.
    EXPECT_TRUE(about.isNull());
}

// WayName supplies each case's name suffix, such as OkClicked.
INSTANTIATE_TEST_SUITE_P(Ways, AboutClosingTest,
                         ::testing::Values(Closing::OkClick, Closing::Enter, Closing::Escape, Closing::CloseBox),
                         [](const ::testing::TestParamInfo<Closing>& info) { return std::string(WayName(info.param)); });

}  // namespace
}  // namespace tonehark::testing
