// The program's window half, as the program runs it, driven through standard
// input by a test in another process. Commands, one a line:
//   select NAME   picks the device list's entry called NAME
//   start | about | clear   presses that button
//   close         presses Close
// It tells on standard output, one line each, as things happen:
//   shown             the window is loaded and shown
//   starting          Start is pressed now
//   about shown       About was pressed and the about window shows
//   capturing 0|1     capture began or ended
//   text TEXT         the decoded text changed
//   box TEXT          a message box showed (and was closed with OK)

#include "tests/ui/ModalBoxCloser.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/TextBox.h"
#include "ui/WindowProgram.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace tonehark;

void Tell(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the commands that have come. A press of Start is posted, so that the
// capture loop, which its handler runs, does not hold up reading the
// commands after it; the other presses are made at once, as the user's
// clicks are handled.
void Obey(Form1& form, std::string& pending)
{
    char bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0)
        return;
    pending.append(bytes, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        QPushButton* press = nullptr;
        if (line.rfind("select ", 0) == 0) {
            form.DeviceBox->setCurrentIndex(form.DeviceBox->findText(QString::fromStdString(line.substr(7))));
        } else if (line == "start") {
            press = form.Start;
        } else if (line == "about") {
            press = form.About;
        } else if (line == "clear") {
            press = form.Command1;
        } else if (line == "close") {
            press = form.Close;
        }
        if (press == form.Start) {
            QTimer::singleShot(0, press, [press] {
                Tell("starting");
                press->click();
            });
        } else if (press != nullptr) {
            press->click();
        }
        if (press == form.About && form.aboutWindow() != nullptr && form.aboutWindow()->isVisible())
            Tell("about shown");
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::unique_ptr<testing::ModalBoxCloser> closer;
    std::unique_ptr<QSocketNotifier> commands;
    std::unique_ptr<QTimer> watch;
    std::string pending;
    bool capturing = false;
    std::string text = " ";
    std::size_t boxes = 0;
    const int status = RunWindowProgram([&](Form1& form) {
        closer = std::make_unique<testing::ModalBoxCloser>();
        commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(commands.get(), &QSocketNotifier::activated, [&] { Obey(form, pending); });
        watch = std::make_unique<QTimer>();
        QObject::connect(watch.get(), &QTimer::timeout, [&] {
            if (form.captureLoop().capturing() != capturing) {
                capturing = !capturing;
                Tell(capturing ? "capturing 1" : "capturing 0");
            }
            if (form.Text1->text() != text) {
                text = form.Text1->text();
                Tell("text " + text);
            }
            for (; boxes < closer->seen.size(); ++boxes)
                Tell("box " + closer->seen[boxes].text);
        });
        watch->start(10);
        Tell("shown");
    });
    // Boxes that showed after the last look, as the program ended.
    for (; closer && boxes < closer->seen.size(); ++boxes)
        Tell("box " + closer->seen[boxes].text);
    return status;
}
