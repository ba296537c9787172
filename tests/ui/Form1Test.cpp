/*
 * Drives the main window through whole runs on the scripted input layer: Clear, keys decoded from
 * scripted blocks, the about window, the ways of ending the program, and failures to load or to
 * open a device. A test sets script, whose character b is the key sounded in block b, and puts
 * callbacks in actions by step number. Pressing Start then runs capture until one of those
 * callbacks closes the window. Tests that need the program to end call runProgram, with Start
 * posted through a zero timer so it runs inside that loop. Device calls are logged in api.calls as
 * text lines, then counted or compared.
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
    // By block 9 the held 5 has been appended once, and Clear then empties the text while that key
    // is still sounding. Blocks 10 and 11 add nothing more, so only the second press at 16-17
    // shows: " " plus "5" gives " 5".
    actions[9] = [this] {
        EXPECT_EQ(form.Text1->QLineEdit::text(), " 5") << "the held key is appended while held";
        form.Command1->click();
    };
    actions[25] = [this] { form.Close->click(); };
    form.Start->click();
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 5");
    // One buffer is added for each of blocks 0 to 25, the last being the block after which Close
    // is pressed.
    EXPECT_EQ(api.count("add"), 26);
    EXPECT_EQ(api.calls.back(), "close " + std::to_string(ScriptedWaveIn::FirstHandle));
}

TEST_F(Form1Test, KeysHeardAreAppendedBehindWhatTheUserTyped)
{
    load();
    // Each key is appended within about 0.3 s (seven blocks) of its end.
    script = "1.......2.......3";
    // Typing x at step 7, after the 1 has been appended and before the 2 sounds, puts it between
    // them: " 1" + "x" + "2" + "3".
    actions[7] = [this] {
        form.Text1->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed x lands after the
        // appended 1.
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
        // In " call 12" position 1 is the c, so a length of 4 selects "call". This happens at step
        // 0, before block 2 brings the 3.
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
    // A QPointer turns null when its window is destroyed, which tells a deleted about window apart
    // from one that is only hidden.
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

    // Activating the main window puts the open about window behind it, which is the state needed
    // before pressing About again.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_FALSE(about->isActiveWindow());

    QTest::mouseClick(form.About, Qt::LeftButton);
    // Window activation is asynchronous, so the test waits for the focus to reach the OK button
    // instead of reading it at once.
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
    // Posting the click makes Start, and the capture it runs, happen inside runProgram's event
    // loop.
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    actions[2] = [this] {
        // The three presses are queued in this order within one step. Close is handled first, so
        // About and Clear only arrive once the program has begun to end.
        QTimer::singleShot(0, form.Close, &QPushButton::click);
        QTimer::singleShot(0, form.About, &QPushButton::click);
        QTimer::singleShot(0, form.Command1, &QPushButton::click);
    };
    EXPECT_EQ(runProgram(), 0);
    Settle();
    // This gives four buffers, against three when the frame is closed directly at step 2: the
    // queued Close is handled one block later.
    EXPECT_EQ(api.count("add"), 4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.aboutWindow(), nullptr);
    EXPECT_TRUE(aboutWindows().empty());
    // The 5 appended before Close is still there, so the queued Clear did not empty the text.
    EXPECT_EQ(form.Text1->text(), " 5");
}

TEST_F(Form1Test, AboutDuringCaptureOpensAndClosesWhileCaptureGoesOn)
{
    load();
    script = "...7";
    std::size_t shownDuringCapture = 0;
    actions[1] = [this] { form.About->click(); };
    // The about window opened at step 1 is counted and then closed through its OK button at step
    // 2, while capture keeps running towards the 7 in block 3.
    actions[2] = [&] {
        shownDuringCapture = aboutWindows().size();
        form.aboutWindow()->cmdOK->click();
    };
    actions[5] = [this] { form.Close->click(); };
    form.Start->click();
    EXPECT_EQ(shownDuringCapture, 1u);
    EXPECT_EQ(form.Text1->QLineEdit::text(), " 7");
    // Blocks 0 to 5 each added one buffer, so the about window did not pause capture.
    EXPECT_EQ(api.count("add"), 6);
}

TEST_F(Form1Test, CloseWithTheAboutWindowOpenEndsTheProgram)
{
    load();
    QPointer<frmAbout> about;
    // About and Close are pressed within one callback, so the about window is open when Close
    // runs.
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
    // The reset must come before the close, both on the first handle the scripted layer gives out,
    // and they must be the last two calls.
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

// what names the case in test names and in failure output; close is the way the window is closed
// in that case.
struct CloseCase {
    const char* what;
    std::function<void(Form1&)> close;
};

// gtest calls this to print a parameter. Without it, a CloseCase, whose std::function member has
// no printer, would be shown as raw bytes.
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
    // The close is posted when the log shows its second "opening" entry, so it runs after this
    // callback returns, while captureLoop() still reports opening.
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
    // The streamed message is built only when the expectation fails, so front() is read only when
    // seen is not empty.
    EXPECT_TRUE(closer.seen.empty()) << closer.seen.front().text;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(api.count("opening"), 2);
    // The open is given up exactly once and start is never called, so the device never began
    // capturing.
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
        // Fifty milliseconds after close(), the about window must still be shown. Clicking its OK
        // button then lets the program end, and runProgram returns 0.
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
    // Neither device offers WAVE_FORMAT_1M16, which both listed devices in the fixture have, so no
    // device qualifies.
    api.devices = {{"Stereo only", WAVE_FORMAT_1S16}, {"8-bit only", WAVE_FORMAT_1M08}};
    ModalBoxCloser closer;
    EXPECT_FALSE(form.Form_Load());
    ASSERT_EQ(closer.seen.size(), 1u);
    ExpectModalBox(closer.seen[0], "You have no audio input devices!", "Ack!", QMessageBox::Critical);
    EXPECT_FALSE(closer.seen[0].otherWindowShown);
    EXPECT_FALSE(form.isVisible());
    // BaseLine stays 0 instead of the 81 a full load sets, which shows that loading stopped at the
    // message.
    EXPECT_EQ(form.captureLoop().BaseLine, 0);  // loading stopped there
}

TEST_F(Form1Test, FailedOpenSaysWoopsAndTheWindowStaysUsable)
{
    load();
    // Two failing opens make the retry below fail as well, which brings up a second box.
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
    // Index 1 of the list is USB C, and the open asks for device number 2 because Line B is not
    // listed.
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
        // Typed text leaves selectedDevice empty even when it matches an entry, as "USB C" does,
        // so Start asks for WAVE_MAPPER.
        EXPECT_EQ(api.calls.back(), "open " + std::to_string(WAVE_MAPPER) + " -> 0");
    }
}

}  // namespace
}  // namespace tonehark::testing
