// The main window as users work it while keys come: Start with another input
// selected, the text's view, the keys' times, and the buttons' Alt keys.

#include "tests/ui/Form1Fixture.h"
#include "ui/DeviceComboBox.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

struct StartCase {
    const char* what;
    // What the user does in the window while capture runs.
    std::function<void(Form1&, ScriptedWaveIn&)> press;
    std::vector<UINT> opened;
    std::string shown;   // what the device list shows at the end
    std::string text;    // the decoded text at the end
    std::vector<std::string> boxes;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

class StartDuringCapture : public Form1Test, public ::testing::WithParamInterface<StartCase> {};

// "1" comes from the input first captured; after the press, "2". The list
// never shows one input while the window listens to another.
TEST_P(StartDuringCapture, SwitchesToTheInputSelectedOrChangesNothing)
{
    const StartCase& c = GetParam();
    load();
    ModalBoxCloser closer;
    script = "11..22..";
    std::string shownWhileCapturing;
    actions[3] = [&] { c.press(form, api); };
    actions[6] = [&] {
        shownWhileCapturing = form.DeviceBox->currentText().toStdString();
        form.Close->click();
    };
    // A capture that ended by itself is closed once its box was read.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (api.count("start") > 0 && !form.captureLoop().capturing() && !form.captureLoop().opening() &&
            QApplication::activeModalWidget() == nullptr)
            form.Close->click();
    });
    watch.start(10);
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    EXPECT_EQ(runProgram(), 0);

    EXPECT_EQ(api.openedDevices, c.opened);
    EXPECT_EQ(form.DeviceBox->currentText().toStdString(), c.shown);
    if (!shownWhileCapturing.empty()) {
        EXPECT_EQ(shownWhileCapturing, c.shown);
    }
    EXPECT_EQ(form.Text1->text(), c.text);
    std::vector<std::string> boxes;
    for (const auto& seen : closer.seen)
        boxes.push_back(seen.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_FALSE(api.openHandle.has_value()) << "a device is left open";
}

INSTANTIATE_TEST_SUITE_P(
    Presses, StartDuringCapture,
    ::testing::Values(
        StartCase{"AnotherInput",
                  [](Form1& form, ScriptedWaveIn&) {
                      form.DeviceBox->setCurrentIndex(1);
                      form.Start->click();
                  },
                  {0, 2}, "USB C", " 12", {}},
        StartCase{"TheInputInHand", [](Form1& form, ScriptedWaveIn&) { form.Start->click(); }, {0}, "Mic A", " 12", {}},
        StartCase{"ANameTypedThatIsNoEntry",
                  [](Form1& form, ScriptedWaveIn&) {
                      form.DeviceBox->lineEdit()->selectAll();
                      QTest::keyClicks(form.DeviceBox->lineEdit(), "hw:9,0");
                      form.Start->click();
                  },
                  {0}, "Mic A", " 12", {}},
        // The input in hand is let go first, so the window listens to none
        // when the other does not open; the list shows the one that failed,
        // and Start tries it again.
        StartCase{"AnotherInputThatDoesNotOpen",
                  [](Form1& form, ScriptedWaveIn& api) {
                      api.failingOpens = 1;
                      form.DeviceBox->setCurrentIndex(1);
                      form.Start->click();
                  },
                  {0, 2}, "USB C", " 1", {"Wave input device didn't open!!"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Where the text box shows place `at` of its text now.
int ShownX(TextBox& box, int at)
{
    const int cursor = box.cursorPosition();
    box.setCursorPosition(at);
    const int x = box.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    box.setCursorPosition(cursor);
    return x;
}

TEST_F(Form1Test, AClickInTheTextWhileKeysComeKeepsTheNewestKeyInView)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Text1->setText(" " + std::string(30, '0'));
    script = "1.2.3.4.5.6.7.8.9.";
    int clickedAt = -1;
    std::vector<int> endShownAt;
    actions[2] = [&] {
        // A click a little left of the view's right end.
        QTest::mouseClick(form.Text1, Qt::LeftButton, {}, QPoint(form.Text1->width() - 30, form.Text1->height() / 2));
        clickedAt = form.Text1->cursorPosition();
    };
    // The scripted blocks come faster than the window paints; a block's
    // worth of sound gives it time to paint, as here.
    for (int block = 0; block < 18; ++block) {
        actions[block] = [&, block, click = actions[block]] {
            form.Text1->repaint();
            if (click)
                click();
            if (block >= 4 && block % 2 == 0)
                endShownAt.push_back(ShownX(*form.Text1, static_cast<int>(form.Text1->QLineEdit::text().size())));
        };
    }
    actions[18] = [this] { form.Close->click(); };
    form.Start->click();

    EXPECT_EQ(form.Text1->text(), " " + std::string(30, '0') + "123456789");
    ASSERT_GT(clickedAt, 0);
    EXPECT_LT(clickedAt, 31) << "the click fell behind the text";
    ASSERT_EQ(endShownAt.size(), 7u);
    for (const int x : endShownAt) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, form.Text1->width()) << "the newest key is out of view";
    }
}

TEST_F(Form1Test, EachKeyKeepsTheTimeItWasHeard)
{
    load();
    // Each key is appended once it has been judged, within a quarter of a
    // second (six blocks) of its end.
    script = "5......9......#.......";
    std::vector<TimedKeys::Key> keys;
    std::string copied;
    bool cleared = false;
    actions[21] = [&] {
        keys = form.Text1->timedKeys().all();
        form.Text1->copyWithTimes();
        copied = QApplication::clipboard()->text().toStdString();
        // Clear takes the keys, and their times, away.
        form.Command1->click();
        cleared = form.Text1->timedKeys().all().empty();
    };
    actions[22] = [this] { form.Close->click(); };
    const WallClock::time_point before = WallClock::now();
    form.Start->click();
    const WallClock::time_point after = WallClock::now();

    ASSERT_EQ(keys.size(), 3u);
    std::string heard;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        heard += keys[i].key;
        EXPECT_EQ(keys[i].place, i + 1);
        // The stand-in delivers its blocks at once: a key's time lies before
        // its judgement by the sound analysed since, at most the script's.
        const auto scriptSound = std::chrono::milliseconds(script.size() * 1000 * BlockSamples / CaptureRate + 1);
        EXPECT_GE(keys[i].heard, before - scriptSound);
        EXPECT_LE(keys[i].heard, after);
        if (i > 0) {
            EXPECT_GE(keys[i].heard, keys[i - 1].heard);
        }
    }
    EXPECT_EQ(heard, "59#");
    EXPECT_EQ(copied, TimedKeyLines(keys));
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 3);
    EXPECT_TRUE(cleared);
}

// The buttons' underlined letters press them with Alt, as the user's click
// does (the toolkit shows the press first, for a moment).
TEST_F(Form1Test, AltWithTheUnderlinedLetterPressesTheButton)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Text1->setFocus();
    form.Text1->setText(std::string(" 12"));
    QTest::keyClick(form.Text1, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Text1->text() == " "; })) << "Alt+L did not clear";
    QTest::keyClick(form.Text1, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.aboutWindow() != nullptr && form.aboutWindow()->isVisible(); }))
        << "Alt+A did not show the about window";
    form.aboutWindow()->cmdOK->click();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    script = "7..";
    bool capturing = false;
    actions[2] = [&] {
        capturing = form.captureLoop().capturing();
        form.Close->click();
    };
    form.Text1->setFocus();
    QTest::keyClick(form.Text1, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(capturing) << "Alt+S did not start capture";
    EXPECT_EQ(form.Text1->text(), " 7");
}

TEST_F(Form1Test, AltCClosesTheWindow)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(api.calls.back(), "close 0");
}

}  // namespace
}  // namespace tonehark::testing
