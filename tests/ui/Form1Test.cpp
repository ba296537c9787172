#include "tests/support/ScriptedWaveIn.h"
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


// Block b of a key's two tones, sounding steadily from the first block on.
std::vector<std::int16_t> KeyBlock(char key, int block)
{
    const auto [low, high] = KeyFrequencies(key);
    std::vector<std::int16_t> samples(BlockSamples);
    for (int n = 0; n < BlockSamples; ++n) {
        const double t = (block * BlockSamples + n) / SampleRate;
        samples[n] = static_cast<std::int16_t>(std::lround(6000 * std::sin(2 * std::numbers::pi * low * t) +
                                                           6000 * std::sin(2 * std::numbers::pi * high * t)));
    }
    return samples;
}

class Form1Test : public ScriptedWindowTest {
protected:
    Form1Test()
    {
        api.devices = {{"Mic A", WAVE_FORMAT_1M16 | WAVE_FORMAT_4S16},
                       {"Line B", WAVE_FORMAT_1S16},
                       {"USB C", WAVE_FORMAT_1M16}};
        // Block b carries the key script[b] ('.' and past the end: silence).
        play.blockFor = [this](int block) {
            const bool keyed = block < static_cast<int>(script.size()) && script[block] != '.';
            return keyed ? KeyBlock(script[block], block) : std::vector<std::int16_t>{};
        };
    }
    // Runs the program's event loop until it ends; fails after 20 s.
    int runProgram()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            QCoreApplication::exit(99);
        });
        guard.start(20000);
        return QApplication::exec();
    }
    std::vector<frmAbout*> aboutWindows() const
    {
        std::vector<frmAbout*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* about = dynamic_cast<frmAbout*>(window); about && about->isVisible())
                shown.push_back(about);
        }
        return shown;
    }

    std::string script;
};

// A modal box with the given text, title and icon and a single OK button.
void ExpectModalBox(const ModalBoxCloser::Seen& box, const std::string& text, const std::string& title,
                    QMessageBox::Icon icon)
{
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.icon, icon);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_TRUE(box.modal);
}

TEST_F(Form1Test, StartsWithTheFirstDeviceAPlainDisplayAndFocusOnStart)
{
    load();
    ASSERT_EQ(form.logicalDpiY(), 96) << "the pixel values below hold at 96 dots per inch";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    EXPECT_EQ(form.DeviceBox->count(), 2);
    EXPECT_EQ(form.DeviceBox->currentText(), "Mic A");
    EXPECT_EQ(form.DeviceBox->itemText(1), "USB C");
    EXPECT_EQ(form.DeviceBox->selectedDevice(), 0u);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " ");

    const QImage picture = form.Display->picture().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), PaleYellow) << x << ", " << y;

    for (QPushButton* button : {form.Start, form.Close, form.Command1, form.About}) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), form.Start);

    EXPECT_EQ(form.captureLoop().BaseLine, 81);
    EXPECT_EQ(form.captureLoop().BarScale, 100);
    EXPECT_EQ(form.captureLoop().audioFFT().reversedBits()[1], 512);
    EXPECT_EQ(form.captureLoop().audioFFT().reversedBits()[1023], 1023);
    EXPECT_EQ(api.count("open"), 0);
}

TEST_F(Form1Test, WindowHasItsCaptionSizeAndFrame)
{
    load();
    EXPECT_EQ(form.windowTitle(), "Tonehark (N0CALL)");
    EXPECT_EQ(form.size(), QSize(459, 359));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_NE(form.minimumSize(), form.maximumSize());

    // A larger window moves no control.
    const QRect startPlace = form.Start->geometry();
    form.resize(800, 600);
    Settle();
    EXPECT_EQ(form.Start->geometry(), startPlace);
    const QImage shown = form.grab().toImage();
    const QRgb buttonFace = form.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(shown.pixel(700, 100), buttonFace);
    EXPECT_EQ(shown.pixel(100, 550), buttonFace);
    EXPECT_EQ(shown.pixel(639, 5), qRgb(0, 57, 173));
}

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
        {"Command1", QRect(288, 56, 65, 33), 9.75, "Clear"},
        {"Display", QRect(96, 128, 255, 81), 0, nullptr},
        {"DeviceBox", QRect(104, 232, 249, 24), 9.75, "Mic A"},
        {"Start", QRect(40, 304, 89, 33), 12, "Start"},
        {"Close", QRect(184, 304, 89, 33), 12, "Close"},
        {"About", QRect(330, 304, 89, 33), 12, "About"},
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
    const int ringLength = 2 * (251 + 77) - 4;
    EXPECT_EQ(marked(), std::pair(0, 0));

    form.About->setFocus();
    QTest::keyClick(form.About, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.Display);
    const auto [ring, inside] = marked();
    EXPECT_EQ(ring, ringLength);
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
    QTest::keyClick(form.About, Qt::Key_Space);
    EXPECT_NE(form.aboutWindow(), nullptr);
}

TEST_F(Form1Test, ClearOutsideCaptureSetsASingleSpace)
{
    load();
    form.Text1->setText(std::string(" 123"));
    QTest::keyClicks(form.Text1, "typed");
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " ");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Form1Test, ClearDuringCaptureLetsAHeldKeyStayUnrepeated)
{
    load();
    // "5" held over blocks 0-11 (appended while it is held, within about
    // 0.3 s), Clear after block 9, silence over 12-15, "5" again at 16-17;
    // Close after block 25, when the second press has been judged.
    script = "555555555555....55";
    actions[9] = [this] {
        EXPECT_EQ(form.Text1->QLineEdit::text(), " 5") << "the held key is appended while held";
        form.Command1->click();
    };
    actions[25] = [this] { form.Close->click(); };
    form.Start->click();
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 5");
    EXPECT_EQ(api.count("add"), 26);
    EXPECT_EQ(api.calls.back(), "close " + std::to_string(ScriptedWaveIn::FirstHandle));
}

TEST_F(Form1Test, KeysHeardAreAppendedBehindWhatTheUserTyped)
{
    load();
    // Each key is appended within about 0.3 s (seven blocks) of its end.
    script = "1.......2.......3";
    actions[7] = [this] {
        form.Text1->setFocus();
        form.Text1->end(false);
        QTest::keyClicks(form.Text1, "x");
    };
    actions[24] = [this] { form.Close->click(); };
    form.Start->click();
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 1x23");
}

// The user selects part of the text while capture runs; a key arrives; the
// selection still holds the same text, and copying it copies that text.
TEST_F(Form1Test, KeysArrivingKeepTheUsersSelection)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Text1->setText(std::string(" call 12"));
    script = "..3..4";
    QString copied;
    actions[0] = [this] {
        form.Text1->setFocus();
        form.Text1->setSelection(1, 4);  // "call"
    };
    actions[6] = [&] {
        form.Text1->copy();
        copied = QApplication::clipboard()->text();
        form.Close->click();
    };
    form.Start->click();
    EXPECT_EQ(form.Text1->text(), " call 1234");
    EXPECT_EQ(form.Text1->selectedText().toStdString(), "call");
    EXPECT_EQ(copied.toStdString(), "call");
}

TEST_F(Form1Test, AboutTwiceShowsOneWindowAndANewOneAfterClosing)
{
    load();
    QTest::mouseClick(form.About, Qt::LeftButton);
    QPointer<frmAbout> first = form.aboutWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    QTest::mouseClick(form.About, Qt::LeftButton);
    EXPECT_EQ(aboutWindows().size(), 1u);
    EXPECT_EQ(form.aboutWindow(), first.data());
    EXPECT_TRUE(form.isVisible());

    QTest::mouseClick(first->cmdOK, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(aboutWindows().empty());

    QTest::mouseClick(form.About, Qt::LeftButton);
    ASSERT_EQ(aboutWindows().size(), 1u);
    EXPECT_EQ(aboutWindows().front()->geometry(), QRect(156, 129, 382, 237));
}

// About while the about window is open behind the main window brings it to
// the front and gives it the focus.
TEST_F(Form1Test, AboutAgainBringsTheOpenAboutWindowForward)
{
    load();
    QTest::mouseClick(form.About, Qt::LeftButton);
    QPointer<frmAbout> about = form.aboutWindow();
    ASSERT_FALSE(about.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_FALSE(about->isActiveWindow());

    QTest::mouseClick(form.About, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == about->cmdOK; }));
    EXPECT_TRUE(about->isActiveWindow());
    EXPECT_EQ(form.aboutWindow(), about.data());
    EXPECT_EQ(aboutWindows().size(), 1u);
}

// Presses that the event pump delivers after Close, in the same step, come
// too late: the program is ending, and they do nothing.
TEST_F(Form1Test, AboutAndClearAfterCloseDoNothing)
{
    load();
    script = "55555";
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    actions[2] = [this] {
        QTimer::singleShot(0, form.Close, &QPushButton::click);
        QTimer::singleShot(0, form.About, &QPushButton::click);
        QTimer::singleShot(0, form.Command1, &QPushButton::click);
    };
    EXPECT_EQ(runProgram(), 0);
    Settle();
    EXPECT_EQ(api.count("add"), 4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.aboutWindow(), nullptr);
    EXPECT_TRUE(aboutWindows().empty());
    EXPECT_EQ(form.Text1->text(), " 5");
}

TEST_F(Form1Test, AboutDuringCaptureOpensAndClosesWhileCaptureGoesOn)
{
    load();
    script = "...7";
    std::size_t shownDuringCapture = 0;
    actions[1] = [this] { form.About->click(); };
    actions[2] = [&] {
        shownDuringCapture = aboutWindows().size();
        form.aboutWindow()->cmdOK->click();
    };
    actions[5] = [this] { form.Close->click(); };
    form.Start->click();
    EXPECT_EQ(shownDuringCapture, 1u);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 7");
    EXPECT_EQ(api.count("add"), 6);
}

TEST_F(Form1Test, CloseWithTheAboutWindowOpenEndsTheProgram)
{
    load();
    QPointer<frmAbout> about;
    QTimer::singleShot(0, &form, [&] {
        form.About->click();
        about = form.aboutWindow();
        form.Close->click();
    });
    EXPECT_EQ(runProgram(), 0);
    Settle();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(aboutWindows().empty());
    // No device was open: the teardown went to handle 0 and said nothing.
    EXPECT_EQ(api.calls.back(), "close 0");
    EXPECT_EQ(api.count("reset 0"), 1);
}

TEST_F(Form1Test, CloseDuringCaptureEndsTheProgramBetweenBlocks)
{
    load();
    script = "9999";
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    actions[3] = [this] { form.Close->click(); };
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(api.count("add"), 4);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 9");
    EXPECT_FALSE(form.isVisible());
    const std::string handle = std::to_string(ScriptedWaveIn::FirstHandle);
    ASSERT_GE(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[api.calls.size() - 2], "reset " + handle);
    EXPECT_EQ(api.calls.back(), "close " + handle);
}

TEST_F(Form1Test, AboutClearAndCloseWorkWhileTheFirstBlockIsAwaited)
{
    load();
    // The first block takes nine seconds to come (the stand-in's time): the
    // presses are handled during that wait, a few slices of it apart.
    api.delays = {std::chrono::milliseconds(9000)};
    form.Text1->setText(std::string(" 12"));
    int blocksBeforeAbout = -1;
    std::string textAfterClear;
    actions[2] = [&] {
        form.About->click();
        blocksBeforeAbout = api.count("unprepare");
    };
    actions[4] = [&] {
        form.Command1->click();
        textAfterClear = form.Text1->text();
    };
    actions[6] = [this] { form.Close->click(); };
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    EXPECT_EQ(runProgram(), 0);

    EXPECT_EQ(blocksBeforeAbout, 0);
    EXPECT_EQ(textAfterClear, " ");
    EXPECT_TRUE(aboutWindows().empty());
    EXPECT_FALSE(form.isVisible());
    // No block was analysed; the device was reset, which handed the queued
    // header back, and closed.
    EXPECT_EQ(api.count("add"), 1);
    EXPECT_EQ(api.count("unprepare"), 0);
    const std::string handle = std::to_string(ScriptedWaveIn::FirstHandle);
    ASSERT_GE(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[api.calls.size() - 2], "reset " + handle);
    EXPECT_EQ(api.calls.back(), "close " + handle);
    EXPECT_FALSE(api.openHandle.has_value());
}

TEST_F(Form1Test, ClosingByTheFrameDuringCaptureDoesWhatCloseDoes)
{
    load();
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    actions[2] = [this] { form.close(); };
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(api.count("add"), 3);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(api.count("reset " + std::to_string(ScriptedWaveIn::FirstHandle)), 1);
    EXPECT_EQ(api.count("close " + std::to_string(ScriptedWaveIn::FirstHandle)), 1);
}

struct CloseCase {
    const char* what;
    std::function<void(Form1&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.what;
}

class ClosingWhileTheDeviceOpens : public Form1Test, public ::testing::WithParamInterface<CloseCase> {};

// The device takes a second to open (the stand-in's time); Close, or closing
// the window by its frame, comes at the second event-pump step of that wait.
TEST_P(ClosingWhileTheDeviceOpens, EndsTheProgramAndGivesTheOpenUpWithoutAMessage)
{
    load();
    api.openDelay = std::chrono::milliseconds(1000);
    ModalBoxCloser closer;
    bool openingWhenClosed = false;
    api.onOpening = [&] {
        if (api.count("opening") == 2) {
            QTimer::singleShot(0, &form, [&] {
                openingWhenClosed = form.captureLoop().opening();
                GetParam().close(form);
            });
        }
    };
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    EXPECT_EQ(runProgram(), 0);

    EXPECT_TRUE(openingWhenClosed);
    EXPECT_TRUE(closer.seen.empty()) << closer.seen.front().text;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(api.count("opening"), 2);
    EXPECT_EQ(api.count("open 0 given up"), 1);
    EXPECT_EQ(api.count("start"), 0);
    EXPECT_FALSE(api.openHandle.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Close, ClosingWhileTheDeviceOpens,
    ::testing::Values(CloseCase{"ByTheButton", [](Form1& form) { form.Close->click(); }},
                      CloseCase{"ByTheFrame", [](Form1& form) { form.close(); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Form1Test, ClosingByTheFrameWithTheAboutWindowOpenWaitsForIt)
{
    load();
    bool aboutStillShown = false;
    QTimer::singleShot(0, &form, [&] {
        form.About->click();
        form.close();
        QTimer::singleShot(50, &form, [&] {
            aboutStillShown = aboutWindows().size() == 1;
            if (form.aboutWindow() != nullptr)
                form.aboutWindow()->cmdOK->click();
        });
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(aboutStillShown);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(api.count("close"), 0);  // no handler ran
}

TEST_F(Form1Test, NoQualifyingDeviceTellsTheUserAndNeverShowsTheWindow)
{
    api.devices = {{"Stereo only", WAVE_FORMAT_1S16}, {"8-bit only", WAVE_FORMAT_1M08}};
    ModalBoxCloser closer;
    EXPECT_FALSE(form.Form_Load());
    ASSERT_EQ(closer.seen.size(), 1u);
    ExpectModalBox(closer.seen[0], "You have no audio input devices!", "Ack!", QMessageBox::Critical);
    EXPECT_FALSE(closer.seen[0].otherWindowShown);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.captureLoop().BaseLine, 0);  // loading stopped there
}

TEST_F(Form1Test, FailedOpenSaysWoopsAndTheWindowStaysUsable)
{
    load();
    api.failingOpens = 2;  // both presses below
    ModalBoxCloser closer;
    QTest::mouseClick(form.Start, Qt::LeftButton);
    ASSERT_EQ(closer.seen.size(), 1u);
    ExpectModalBox(closer.seen[0], "Wave input device didn't open!!", "Woops", QMessageBox::Warning);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.captureLoop().capturing());

    // Usable: Clear works, and Start tries again with the device now chosen.
    form.Text1->setText(std::string(" 12"));
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " ");
    form.DeviceBox->setCurrentIndex(1);
    QTest::mouseClick(form.Start, Qt::LeftButton);
    EXPECT_EQ(closer.seen.size(), 2u);
    EXPECT_EQ(api.count("open"), 2);
    EXPECT_EQ(api.calls.back(), "open 2 -> 0");
}

TEST_F(Form1Test, TypedDeviceNameOpensTheDefaultChoice)
{
    load();
    api.failingOpens = 3;
    ModalBoxCloser closer;
    // Also a typed name that reads like an entry's, confirmed with Enter.
    for (const char* typed : {"something else", "mic a", "USB C"}) {
        SCOPED_TRACE(typed);
        form.DeviceBox->lineEdit()->selectAll();
        QTest::keyClicks(form.DeviceBox->lineEdit(), typed);
        QTest::keyClick(form.DeviceBox->lineEdit(), Qt::Key_Return);
        QTest::mouseClick(form.Start, Qt::LeftButton);
        EXPECT_EQ(api.calls.back(), "open " + std::to_string(WAVE_MAPPER) + " -> 0");
    }
}

}  // namespace
}  // namespace tonehark::testing
