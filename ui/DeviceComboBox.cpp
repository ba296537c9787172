#include "ui/DeviceComboBox.h"

#include <QLineEdit>
#include <QVariant>

namespace tonehark {

DeviceComboBox::DeviceComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Typing never adds entries and the list keeps the order of adding.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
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
}

std::optional<UINT> DeviceComboBox::selectedDevice() const
{
    const int index = currentIndex();
    if (index < 0 || currentText() != itemText(index))
        return std::nullopt;
    return itemData(index).value<UINT>();
}

}  // namespace tonehark
