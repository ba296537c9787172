#include "ui/WindowProgram.h"

#include "capture/alsa/AlsaWaveIn.h"
#include "ui/Form1.h"

#include <QApplication>

namespace tonehark {

int RunWindowProgram(const std::function<void(Form1&)>& whenShown)
{
    AlsaWaveIn api;
    Form1 form(api);
    if (!form.Form_Load())
        return 1;
    form.show();
    if (whenShown)
        whenShown(form);
    return QApplication::exec();
}

}  // namespace tonehark
