// The whole program on the real ALSA layer: a private sound server plays a
// key sequence into a virtual input, and the main window decodes it; and
// inputs that misbehave (one that delivers faster than real time, a sound
// server that stops answering) leave the window usable and Close working.

#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/CpuTime.h"
#include "tests/support/PrivateAlsaConfig.h"
#include "tests/support/VirtualInput.h"
#include "tests/ui/ModalBoxCloser.h"
#include "tones/ToneGenerator.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the program's event loop with `step` called every 20 ms until the
// program ends; the guard closes it after `limit`. Returns exec's result.
int RunWindow(Form1& form, const std::function<void()>& step, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the test ran out of time";
            form.Close->click();
            return;
        }
        step();
    });
    watch.start(20);
    QTimer::singleShot(0, form.Start, &QPushButton::click);
    return QApplication::exec();
}

// When the key sequence starts to play: once capture runs, or together with
// the press of Start (the sound server may then take a second or two to
// deliver the first block).
enum class PlayerStart { OnceCaptureRuns, WithStart };

const char* Name(PlayerStart when)
{
    return when == PlayerStart::WithStart ? "PlayerStartedWithStart" : "PlayerStartedOnceCaptureRuns";
}

void PrintTo(PlayerStart when, std::ostream* out)
{
    *out << Name(when);
}

// Whether a bar reaches halfway up the spectrum area: row 40 of the picture
// shows a bar's colour somewhere right of its first column.
bool BarReachesHalfway(const PictureBox& display)
{
    const QImage picture = display.picture().toImage();
    for (int x = 1; x < picture.width(); ++x) {
        if (picture.pixel(x, 40) == qRgb(255, 128, 0))
            return true;
    }
    return false;
}

// Loads the window, picks the virtual input in its device list and shows it.
void ShowListeningTo(Form1& form, const VirtualInput& input)
{
    ASSERT_TRUE(form.Form_Load());
    const int entry = form.DeviceBox->findText(QString::fromStdString(input.deviceName()));
    ASSERT_GE(entry, 0) << "the virtual input is not listed";
    form.DeviceBox->setCurrentIndex(entry);
    form.show();
}

class ProgramDecodes : public ::testing::TestWithParam<PlayerStart> {};

TEST_P(ProgramDecodes, AKeySequencePlayedIntoTheInput)
{
    // The sink renders as a desktop's does: a new recording may wait seconds
    // for its first block.
    VirtualInput input(VirtualInput::Rendering::AsTheServerLikes);
    ASSERT_TRUE(input.ok()) << input.error();

    AlsaWaveIn api;
    Form1 form(api);
    ASSERT_NO_FATAL_FAILURE(ShowListeningTo(form, input));

    const std::string keys = "159D*0#26A";
    DtmfOptions tones;
    tones.onMs = 150;
    tones.offMs = 150;
    tones.lowDbfs = -12;
    tones.highDbfs = -12;
    const std::vector<std::int16_t> sound = GenerateDtmf(keys, tones);

    // The program is closed as soon as all keys have been decoded, or after
    // 20 seconds. A message box would end capture: it is noted and closed.
    bool played = false;
    if (GetParam() == PlayerStart::WithStart) {
        // The input hears only what is played once its recording stream is
        // open, which under load may take a moment after Start: the keys
        // begin after two seconds of silence, as a caller's would.
        std::vector<std::int16_t> late(static_cast<std::size_t>(2 * SampleRate), 0);
        late.insert(late.end(), sound.begin(), sound.end());
        input.play(late);
        played = true;
    }
    bool barsSeen = false;
    ModalBoxCloser closer;
    const int ended = RunWindow(
        form,
        [&] {
            if (!closer.seen.empty()) {
                form.Close->click();
                return;
            }
            if (!form.captureLoop().capturing())
                return;
            if (!played) {
                input.play(sound);
                played = true;
            }
            if (!barsSeen)
                barsSeen = BarReachesHalfway(*form.Display);
            if (form.Text1->QLineEdit::text().size() > static_cast<int>(keys.size()))
                form.Close->click();
        },
        20s);

    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(closer.seen.empty()) << closer.seen.front().text;
    EXPECT_TRUE(played);
    EXPECT_TRUE(barsSeen) << "no bar reached halfway up the spectrum area";
    EXPECT_EQ(form.Text1->text(), " " + keys);
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Player, ProgramDecodes,
                         ::testing::Values(PlayerStart::OnceCaptureRuns, PlayerStart::WithStart),
                         [](const auto& info) { return std::string(Name(info.param)); });

// The default input of a private ALSA configuration is the null plugin, which
// delivers silence as fast as it is read.
TEST(ProgramOnARunawayInput, StaysUsableAndCloseEndsItAtOnce)
{
    PrivateAlsaConfig alsa;
    ASSERT_FALSE(alsa.dir().empty());
    alsa.use("pcm.!default { type null }");
    AlsaWaveIn api;
    Form1 form(api);
    ASSERT_TRUE(form.Form_Load());
    ASSERT_EQ(form.DeviceBox->currentText(), "Default input");
    form.show();

    // Once capture runs: Clear, then About, then Close, a few blocks apart.
    enum class Step { Clear, About, Close, Closed } next = Step::Clear;
    form.Text1->setText(std::string(" 12"));
    std::string textAfterClear;
    bool aboutShown = false;
    Clock::time_point since;
    Clock::time_point measuredFrom;
    double cpuSince = 0;
    double cpuShare = 0;
    Clock::time_point closed;
    const int ended = RunWindow(
        form,
        [&] {
            if (!form.captureLoop().capturing() || next == Step::Closed)
                return;
            if (since == Clock::time_point{})
                since = Clock::now();
            const auto running = Clock::now() - since;
            if (next == Step::Clear && running > 200ms) {
                form.Command1->click();
                textAfterClear = form.Text1->text();
                next = Step::About;
            } else if (next == Step::About && running > 400ms) {
                form.About->click();
                aboutShown = form.aboutWindow() != nullptr && form.aboutWindow()->isVisible();
                next = Step::Close;
                measuredFrom = Clock::now();
                cpuSince = ProcessCpuSeconds();
            } else if (next == Step::Close && running > 1400ms) {
                cpuShare = (ProcessCpuSeconds() - cpuSince) /
                           std::chrono::duration<double>(Clock::now() - measuredFrom).count();
                next = Step::Closed;
                closed = Clock::now();
                form.Close->click();
            }
        },
        10s);
    const auto closing = Clock::now() - closed;

    EXPECT_EQ(ended, 0);
    EXPECT_EQ(next, Step::Closed);
    EXPECT_EQ(textAfterClear, " ");
    EXPECT_TRUE(aboutShown);
    EXPECT_FALSE(form.isVisible());
    EXPECT_LT(closing, 1s);
    // A coarse bound: capture keeps to the input's real-time rate instead of
    // running as fast as the input gives (the cost itself is measured by the
    // benchmarks).
    EXPECT_LT(cpuShare, 0.5) << "of one core";
}

// Presses a button from another thread at the given times after `from`, as
// a user's clicks come in: each press waits in the window's event queue until
// the window's thread handles events. Notes when each press was made and when
// it was handled.
class LateClicks {
public:
    LateClicks(QPushButton* button, Clock::time_point from, std::vector<std::chrono::milliseconds> after)
        : Made(after.size()),
          Handled(after.size()),
          Clicker([this, button, from, after] {
              for (std::size_t i = 0; i < after.size(); ++i) {
                  std::this_thread::sleep_until(from + after[i]);
                  Made[i] = Clock::now();
                  QMetaObject::invokeMethod(button, [this, button, i] {
                      Handled[i] = Clock::now();
                      button->click();
                  }, Qt::QueuedConnection);
              }
          })
    {
    }
    ~LateClicks()
    {
        if (Clicker.joinable())
            Clicker.join();
    }

    // Once the last press was made: how long each press waited, or nothing
    // for a press not handled.
    std::vector<std::optional<std::chrono::milliseconds>> delays()
    {
        Clicker.join();
        std::vector<std::optional<std::chrono::milliseconds>> result;
        for (std::size_t i = 0; i < Made.size(); ++i) {
            if (Handled[i] == Clock::time_point{})
                result.emplace_back();
            else
                result.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Handled[i] - Made[i]));
        }
        return result;
    }

private:
    std::vector<Clock::time_point> Made;
    std::vector<Clock::time_point> Handled;  // the window's thread only
    std::thread Clicker;
};

// The private sound server stops (SIGSTOP) while capture runs: its client
// calls then wait for it without end. While the loop waits for the block that
// does not come, the window answers at once; capture then ends by its bound.
TEST(ProgramOnAStoppedServer, AnswersWhileItWaitsThenTellsTheUserAndCloseEndsItAtOnce)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    AlsaWaveIn api;
    Form1 form(api);
    ASSERT_NO_FATAL_FAILURE(ShowListeningTo(form, input));

    bool played = false;
    Clock::time_point paused;
    Clock::time_point told;
    std::string message;
    bool aboutShown = false;
    Clock::time_point closed;
    ModalBoxCloser closer;
    std::size_t boxesNoted = 0;
    // Presses of About while the block is awaited, a while after the server
    // stopped (the block in hand may still come).
    std::optional<LateClicks> clicks;
    bool capturingWhenClicked = true;
    QObject::connect(form.About, &QPushButton::clicked, [&] {
        if (told == Clock::time_point{})
            capturingWhenClicked = capturingWhenClicked && form.captureLoop().capturing();
    });
    const int ended = RunWindow(
        form,
        [&] {
            if (closer.seen.size() > boxesNoted) {
                boxesNoted = closer.seen.size();
                told = Clock::now();
                message = closer.seen.back().text;
                return;
            }
            if (paused == Clock::time_point{}) {
                // Once blocks flow, as the bars of a key show, the server stops.
                if (!form.captureLoop().capturing())
                    return;
                if (!played) {
                    input.play(GenerateDtmf("5555555555", DtmfOptions{}));
                    played = true;
                }
                if (BarReachesHalfway(*form.Display)) {
                    input.pauseServer();
                    paused = Clock::now();
                    clicks.emplace(form.About, paused, std::vector{300ms, 700ms, 1100ms, 1500ms});
                }
                return;
            }
            if (told == Clock::time_point{} || closed != Clock::time_point{})
                return;
            // The window answers: About shows the about window, Close ends it.
            if (!aboutShown) {
                aboutShown = form.aboutWindow() != nullptr && form.aboutWindow()->isVisible();
                return;
            }
            closed = Clock::now();
            form.Close->click();
        },
        20s);
    const auto closing = Clock::now() - closed;
    input.resumeServer();

    EXPECT_EQ(ended, 0);
    ASSERT_NE(paused, Clock::time_point{}) << "capture did not run";
    ASSERT_NE(told, Clock::time_point{}) << "no message";
    EXPECT_EQ(message.rfind("Audio input stopped: ", 0), 0u) << message;
    // The bound on a block once blocks flow, and the clean-up's bound.
    EXPECT_LT(told - paused, CaptureLoop::BlockTimeout + 1s);
    // Each press during the wait was answered at once.
    ASSERT_TRUE(clicks.has_value());
    for (const auto& delay : clicks->delays()) {
        ASSERT_TRUE(delay.has_value()) << "a press of About was lost";
        EXPECT_LT(*delay, 100ms);
    }
    EXPECT_TRUE(capturingWhenClicked);
    EXPECT_TRUE(aboutShown);
    EXPECT_FALSE(form.isVisible());
    EXPECT_LT(closing, 1s);
}

struct StartUpCase {
    const char* what;
    std::string otherInput;  // ALSA configuration of an input that answers; empty: none
    bool loads;
    std::string text;
    QMessageBox::Icon icon;
};

void PrintTo(const StartUpCase& c, std::ostream* out)
{
    *out << c.what;
}

class StartUpOnAStoppedServer : public ::testing::TestWithParam<StartUpCase> {};

// The private sound server is stopped (SIGSTOP) before the window loads: its
// inputs do not answer their probes. The window says so rather than that
// there are no inputs, within one probe's deadline, and loads with the
// inputs that answered, if any.
TEST_P(StartUpOnAStoppedServer, TellsThatTheServerDoesNotAnswer)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    PrivateAlsaConfig alsa;
    if (!GetParam().otherInput.empty())
        alsa.use(GetParam().otherInput);
    input.pauseServer();
    AlsaWaveIn api;
    Form1 form(api);
    ModalBoxCloser closer;
    const auto started = Clock::now();
    const bool loaded = form.Form_Load();
    const auto took = Clock::now() - started;
    input.resumeServer();

    EXPECT_EQ(loaded, GetParam().loads);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, GetParam().text);
    EXPECT_EQ(closer.seen[0].title, "Ack!");
    EXPECT_EQ(closer.seen[0].icon, GetParam().icon);
    EXPECT_LT(took, AlsaWaveIn::ProbeDeadline + 1s);
    if (loaded) {
        EXPECT_EQ(form.DeviceBox->count(), 1);
        EXPECT_EQ(form.DeviceBox->currentText(), "Line in");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StartUpOnAStoppedServer,
    ::testing::Values(StartUpCase{"NoneAnswers", "", false, "The sound server does not answer!", QMessageBox::Critical},
                      StartUpCase{"AnotherAnswers",
                                  "pcm.line_in { type file slave.pcm null file \"/dev/null\" infile \"/dev/zero\" "
                                  "format raw hint { show on description \"Line in\" } }",
                                  true,
                                  "The sound server does not answer: only the inputs that answered are listed.",
                                  QMessageBox::Warning}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
