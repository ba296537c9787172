// The text field's Key details: the menu entry, the table of the decoded
// keys (the selection's, or all) with their measures, the verdicts of a
// profile picked, one that cannot be read, and Copy.

#include "ui/KeyDetails.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-03-14T14:09:26.535 UTC.
const WallClock::time_point First = WallClock::time_point(1741961366535ms);

// A key as measured: on tune but `off` percent, its tones at -10 and -8 dBm0.
KeyFigures Measured(char key, double off = 0, double pauseMs = 120)
{
    KeyFigures f;
    f.key = key;
    f.toneMs = 80;
    f.pauseMs = pauseMs;
    f.lowHz = 697 * (1 + off / 100);
    f.highHz = 1209 * (1 + off / 100);
    f.lowError = f.highError = off;
    f.lowDbm0 = -10;
    f.highDbm0 = -8;
    f.lowDbfs = f.lowDbm0 - FullScaleDbm0;
    f.highDbfs = f.highDbm0 - FullScaleDbm0;
    f.twistDb = 2;
    f.snrDb = 45;
    return f;
}

std::vector<std::string> Row(const QTableWidget* table, int row)
{
    std::vector<std::string> cells;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = row < 0 ? table->horizontalHeaderItem(c) : table->item(row, c);
        cells.push_back(item != nullptr ? item->text().toStdString() : "");
    }
    return cells;
}

class KeyDetailsTest : public ::testing::Test {
protected:
    KeyDetailsTest()
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        box.resize(161, 25);
        box.setText(std::string(" "));
    }
    ~KeyDetailsTest() override
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "keyDetails")
                delete window;
        }
        unsetenv("TZ");
        tzset();
    }

    void decode(char key, WallClock::time_point heard, std::optional<KeyFigures> figures)
    {
        box.append(key);
        const std::uint64_t id = box.keyHeard(key, heard);
        if (figures)
            box.keyMeasured(id, *figures);
    }

    QMenu* openMenu()
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&box, &event);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(window); menu != nullptr && menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    TextBox box;
};

TEST_F(KeyDetailsTest, TheMenuShowsTheSelectedKeysOrAllWithTheirMeasures)
{
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* details = menu->findChild<QAction*>("keyDetails");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), QString::fromUtf8("Key &details\u2026"));
    EXPECT_FALSE(details->isEnabled());
    menu->close();

    decode('1', First, Measured('1'));
    decode('2', First + 1s, std::nullopt);  // heard, its tones not ended yet
    decode('3', First + 2s, Measured('3', -1.25));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 30000));
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    details = menu->findChild<QAction*>("keyDetails");
    ASSERT_TRUE(details->isEnabled());
    details->trigger();
    menu->close();

    // Opened without waiting; every key of the text, as no text is selected.
    QWidget* shown = nullptr;
    // Bounded generously: a loaded machine or the sanitizers are slow.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = QApplication::activeModalWidget();
            return shown != nullptr && shown->objectName() == "keyDetails";
        },
        30000));
    auto* table = shown->findChild<QTableWidget*>("keyTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(Row(table, -1), (std::vector<std::string>{"time", "key", "tone ms", "pause ms", "low Hz", "low %",
                                                         "high Hz", "high %", "low dBm0", "high dBm0", "twist dB",
                                                         "SNR dB"}));
    EXPECT_EQ(Row(table, 0), (std::vector<std::string>{"2025-03-14T14:09:26.535+00:00", "1", "80.0", "120.0",
                                                        "697.0", "0.00", "1209.0", "0.00", "-10.0", "-8.0", "2.0",
                                                        "45.0"}));
    // A key not yet measured has its time and nothing else.
    EXPECT_EQ(Row(table, 1)[1], "2");
    EXPECT_EQ(Row(table, 1)[2], "-");
    EXPECT_EQ(Row(table, 2)[4], "688.3");
    EXPECT_EQ(Row(table, 2)[5], "-1.25");
    shown->close();

    // With a selection: its keys only.
    box.setSelection(3, 1);
    auto* third = new KeyDetails(box.keysToShow(), {});
    third->setAttribute(Qt::WA_DeleteOnClose);
    table = third->findChild<QTableWidget*>("keyTable");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(Row(table, 0)[1], "3");
    third->close();
}

TEST_F(KeyDetailsTest, AProfilePickedJudgesEachKeyAndCopyTakesTheTable)
{
    std::vector<TimedKeys::Key> keys{
        {1, '1', First, 1, Measured('1')},
        {2, '5', First + 1s, 2, Measured('5', 1.75)},  // off tune beyond 1.5 %
        {3, '9', First + 2s, 3, Measured('9', 0, 50)},  // after a pause too short for a sender
    };
    keys[1].figures->lowHz = 770 * 1.0175;
    keys[1].figures->highHz = 1336 * 1.0175;
    KeyDetails details(keys, {TONEHARK_SOURCE_PROFILES});
    auto* profiles = details.findChild<QComboBox*>("profileBox");
    auto* table = details.findChild<QTableWidget*>("keyTable");
    ASSERT_NE(profiles, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(profiles->count(), 3);
    EXPECT_EQ(profiles->itemText(0), "No profile");
    EXPECT_EQ(profiles->itemText(1), "as-ca-s002");
    EXPECT_EQ(profiles->itemText(2), "itu-q24");
    EXPECT_EQ(Row(table, -1).back(), "SNR dB");

    profiles->setCurrentIndex(1);
    ASSERT_EQ(Row(table, -1).back(), "verdict");
    EXPECT_EQ(Row(table, 0).back(), "pass");
    EXPECT_EQ(Row(table, 1).back(), "fail: low_frequency, high_frequency");
    EXPECT_EQ(Row(table, 2).back(), "fail: pause");
    // A receiver takes a pause of 50 ms.
    profiles->setCurrentIndex(2);
    EXPECT_EQ(Row(table, 2).back(), "pass");

    // Copy: the header and a line a key, tab-separated, as shown.
    QApplication::clipboard()->clear();
    auto* copy = details.findChild<QPushButton*>("copyDetails");
    ASSERT_NE(copy, nullptr);
    copy->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, details.tableText());
    EXPECT_EQ(copied.substr(0, copied.find('\n')),
              "time\tkey\ttone ms\tpause ms\tlow Hz\tlow %\thigh Hz\thigh %\tlow dBm0\thigh dBm0\ttwist dB\tSNR "
              "dB\tverdict");
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 4);
    EXPECT_NE(copied.find("\n2025-03-14T14:09:28.535+00:00\t9\t80.0\t50.0\t"), std::string::npos) << copied;

    // Back to none: no verdicts.
    profiles->setCurrentIndex(0);
    EXPECT_EQ(Row(table, -1).back(), "SNR dB");
}

TEST_F(KeyDetailsTest, AProfileThatCannotBeReadIsSaidInOneLine)
{
    std::string pattern = (fs::temp_directory_path() / "tonehark-profiles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::ofstream(folder / "broken.profile") << "title Broken\ntwist 4 -8\n";
    {
        KeyDetails details({{1, '1', First, 1, Measured('1')}}, {folder.string()});
        auto* profiles = details.findChild<QComboBox*>("profileBox");
        auto* error = details.findChild<QLabel*>("profileError");
        ASSERT_EQ(profiles->count(), 2);
        profiles->setCurrentIndex(1);
        EXPECT_FALSE(error->isHidden());
        const std::string said = error->text().toStdString();
        EXPECT_EQ(said.rfind((folder / "broken.profile").string() + ":2: ", 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos);
        // The keys stay, without verdicts.
        auto* table = details.findChild<QTableWidget*>("keyTable");
        EXPECT_EQ(table->rowCount(), 1);
        EXPECT_EQ(Row(table, -1).back(), "SNR dB");
        profiles->setCurrentIndex(0);
        EXPECT_TRUE(error->isHidden());
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tonehark::testing
