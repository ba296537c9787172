#include "ui/DeviceComboBox.h"

#include <QLineEdit>
#include <QVariant>

namespace tonehark {

DeviceComboBox::DeviceComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // When editing finishes (Enter, or the field losing the focus), the combo
    // box selects the entry whose name is exactly the typed text, case and
    // all, and the field keeps the text. Its handler runs between the two
    // below, which are connected before and after it: the choice it makes
    // there is not the user's.
    auto* field = new QLineEdit(this);
    connect(field, &QLineEdit::editingFinished, this, [this] { Matching = true; });
    setLineEdit(field);
    connect(field, &QLineEdit::editingFinished, this, [this] { Matching = false; });

    connect(field, &QLineEdit::textEdited, this, [this] { Typed = true; });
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

UINT DeviceComboBox::deviceAt(int position) const
{
    return itemData(position).value<UINT>();
}

std::optional<UINT> DeviceComboBox::selectedDevice() const
{
    const int index = currentIndex();
    if (Typed || index < 0 || currentText() != itemText(index))
        return std::nullopt;
    return itemData(index).value<UINT>();
}

}  // namespace tonehark
