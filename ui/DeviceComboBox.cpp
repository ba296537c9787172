#include "ui/DeviceComboBox.h"

#include <QLineEdit>
#include <QVariant>

namespace tonehark {

DeviceComboBox::DeviceComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // On Enter or when the field loses the focus, the combo box selects the
    // entry whose name matches the typed text (ignoring case) and writes the
    // name into the field. Its handlers run between the two below, which are
    // connected before and after them: the choice it makes there is not the
    // user's, and the typed text comes back.
    auto* field = new QLineEdit(this);
    const auto beginMatching = [this] { Matching = true; };
    const auto endMatching = [this] {
        Matching = false;
        if (Typed && lineEdit()->text() != TypedText)
            lineEdit()->setText(TypedText);
    };
    connect(field, &QLineEdit::returnPressed, this, beginMatching);
    connect(field, &QLineEdit::editingFinished, this, beginMatching);
    setLineEdit(field);
    connect(field, &QLineEdit::returnPressed, this, endMatching);
    connect(field, &QLineEdit::editingFinished, this, endMatching);

    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        Typed = true;
        TypedText = text;
    });
    connect(this, &QComboBox::activated, this, &DeviceComboBox::entryChosen);
    connect(this, &QComboBox::currentIndexChanged, this, &DeviceComboBox::entryChosen);

    // Typing never adds entries, completes nothing, and the list keeps the
    // order of adding.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
}

void DeviceComboBox::entryChosen()
{
    if (!Matching)
        Typed = false;
}

void DeviceComboBox::clear()
{
    QComboBox::clear();
}

void DeviceComboBox::addEntry(const std::string& name, UINT deviceNumber)
{
    addItem(QString::fromStdString(name), QVariant::fromValue(deviceNumber));
}

int DeviceComboBox::count() const
{
    return QComboBox::count();
}

void DeviceComboBox::select(int position)
{
    setCurrentIndex(position);
    Typed = false;
}

std::optional<UINT> DeviceComboBox::selectedDevice() const
{
    const int index = currentIndex();
    if (Typed || index < 0 || currentText() != itemText(index))
        return std::nullopt;
    return itemData(index).value<UINT>();
}

}  // namespace tonehark
