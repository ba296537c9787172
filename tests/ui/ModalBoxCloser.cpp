#include "tests/ui/ModalBoxCloser.h"

#include <QAbstractButton>
#include <QApplication>

namespace tonehark::testing {

ModalBoxCloser::ModalBoxCloser()
{
    Timer.setInterval(5);
    connect(&Timer, &QTimer::timeout, this, [this] { poll(); });
    Timer.start();
}

void ModalBoxCloser::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    bool otherShown = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != box && window->isVisible())
            otherShown = true;
    }
    seen.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon(),
                    static_cast<int>(box->buttons().size()), box->isModal(), otherShown});
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok != nullptr)
        ok->click();
    else
        box->close();
}

}  // namespace tonehark::testing
