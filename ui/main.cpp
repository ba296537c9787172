// Tonehark: listens to a sound card's input and decodes DTMF key tones live.

#include "capture/AlsaWaveIn.h"
#include "ui/AppIcon.h"
#include "ui/Form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonehark"));
    QApplication::setDesktopFileName(QStringLiteral("tonehark"));
    QApplication::setWindowIcon(tonehark::AppIcon());

    tonehark::AlsaWaveIn api;
    tonehark::Form1 form(api);
    if (!form.Form_Load())
        return 1;
    form.show();
    return QApplication::exec();
}
