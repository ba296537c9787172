#include "ui/MessageBoxes.h"

#include <QMessageBox>

namespace tonehark {

void MessageBoxes::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    const QMessageBox::Icon shown =
        icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning;
    // A box over a window that is not shown yet would be placed by it; such a
    // box stands on its own instead.
    QWidget* parent = Owner != nullptr && Owner->isVisible() ? Owner : nullptr;
    QMessageBox box(shown, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tonehark
