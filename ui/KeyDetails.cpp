#include "ui/KeyDetails.h"

#include "output/KeyOutput.h"
#include "output/KeyTable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tonehark {

namespace {

// The window's keys have no channel: that column is left out.
constexpr int ChannelColumn = 3;

TableColumns Columns(bool verdict)
{
    TableColumns columns;
    columns.verdict = verdict;
    return columns;
}

std::vector<std::string> WithoutChannel(std::vector<std::string> cells)
{
    cells.erase(cells.begin() + ChannelColumn - 1);
    return cells;
}

}  // namespace

KeyDetails::KeyDetails(const std::vector<TimedKeys::Key>& keys, const std::vector<std::string>& folders,
                       QWidget* parent)
    : QDialog(parent),
      Keys(keys),
      Folders(folders),
      Table(new QTableWidget(this)),
      Profiles(new QComboBox(this)),
      ProfileError(new QLabel(this))
{
    setObjectName(QStringLiteral("keyDetails"));
    setWindowTitle(QStringLiteral("Key details"));
    Table->setObjectName(QStringLiteral("keyTable"));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);

    Profiles->setObjectName(QStringLiteral("profileBox"));
    Profiles->addItem(QStringLiteral("No profile"));
    for (const std::string& name : ProfileNames(Folders)) {
        Profiles->addItem(QString::fromStdString(name));
    }
    ProfileError->setObjectName(QStringLiteral("profileError"));
    ProfileError->hide();
    auto* pick = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Judge against:"), this);
    label->setBuddy(Profiles);
    pick->addWidget(label);
    pick->addWidget(Profiles, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copyButton = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copyButton->setObjectName(QStringLiteral("copyDetails"));
    connect(copyButton, &QPushButton::clicked, this, &KeyDetails::copy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Profiles, &QComboBox::currentIndexChanged, this, &KeyDetails::pickProfile);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pick);
    layout->addWidget(ProfileError);
    layout->addWidget(Table, 1);
    layout->addWidget(buttons);
    fill();
    resize(900, 360);
}

void KeyDetails::pickProfile(int index)
{
    Picked.reset();
    ProfileError->hide();
    if (index > 0) {
        const ProfileRead read = FindProfile(Profiles->itemText(index).toStdString(), Folders);
        if (read.profile) {
            Picked = read.profile;
        } else {
            ProfileError->setText(QString::fromStdString(read.error));
            ProfileError->show();
        }
    }
    fill();
}

void KeyDetails::fill()
{
    const TableColumns columns = Columns(Picked.has_value());
    const std::vector<std::string> header = WithoutChannel(TableHeader(columns));
    Table->clear();
    Table->setColumnCount(static_cast<int>(header.size()));
    Table->setRowCount(static_cast<int>(Keys.size()));
    for (std::size_t c = 0; c < header.size(); ++c) {
        Table->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(header[c])));
    }
    for (std::size_t r = 0; r < Keys.size(); ++r) {
        TableRow row;
        row.time = WallClockText(Keys[r].heard);
        row.key = Keys[r].key;
        row.figures = Keys[r].figures;
        if (Picked && row.figures) {
            row.verdict = VerdictText(Judge(*Picked, *row.figures));
        }
        const std::vector<std::string> cells = WithoutChannel(TableCells(row, columns));
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
            if (c >= 2 && c + 1 < cells.size() + (columns.verdict ? 0 : 1)) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            Table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    Table->resizeColumnsToContents();
}

std::string KeyDetails::tableText() const
{
    std::string text;
    const auto line = [&](int row) {
        std::string cells;
        for (int c = 0; c < Table->columnCount(); ++c) {
            const QTableWidgetItem* item = row < 0 ? Table->horizontalHeaderItem(c) : Table->item(row, c);
            cells += (c > 0 ? "\t" : "") + (item != nullptr ? item->text().toStdString() : std::string());
        }
        text += cells + '\n';
    };
    line(-1);
    for (int r = 0; r < Table->rowCount(); ++r) line(r);
    return text;
}

void KeyDetails::copy()
{
    QApplication::clipboard()->setText(QString::fromStdString(tableText()));
}

}  // namespace tonehark
