// Tonehark: listens to a sound card's input and decodes DTMF key tones live,
// in its window or without one (--listen), or decodes recordings from the
// command line (--decode).

#include "commandline/RunWithoutWindow.h"
#include "ui/AppIcon.h"
#include "ui/WindowProgram.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The command line is read first, its arguments as the bytes they are;
    // all but the window run here, with no window and no display.
    if (const auto status = tonehark::RunWithoutWindow(argc, argv))
        return *status;

    QApplication app(argc, argv);
    if (const auto status = tonehark::CheckWindowArguments(QApplication::arguments()))
        return *status;
    QApplication::setApplicationName(QStringLiteral("Tonehark"));
    QApplication::setDesktopFileName(QStringLiteral("tonehark"));
    QApplication::setWindowIcon(tonehark::AppIcon());
    return tonehark::RunWindowProgram();
}
