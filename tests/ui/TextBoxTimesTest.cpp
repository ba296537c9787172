// The decoded text's keys with their times: which keys keep them through the
// user's edits, and the context menu's "Copy with times" and "Save keys...",
// which writes its file whole or not at all.

#include "tests/ui/ModalBoxCloser.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-03-14T14:09:26.535 UTC and a second later.
const WallClock::time_point First = WallClock::time_point(1741961366535ms);
const WallClock::time_point Second = First + 1s;

class TextBoxTimes : public ::testing::Test {
protected:
    TextBoxTimes()
    {
        // The lines are in local time: UTC here.
        setenv("TZ", "UTC0", 1);
        tzset();
        box.resize(161, 25);
        box.setText(std::string(" "));
    }
    ~TextBoxTimes() override
    {
        unsetenv("TZ");
        tzset();
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }

    // A key decoded now, heard at `heard`.
    void decode(char key, WallClock::time_point heard)
    {
        box.append(key);
        box.keyHeard(key, heard);
    }

    // The context menu as the user opens it; its actions by name.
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

    const fs::path& tempDir()
    {
        if (dir.empty()) {
            std::string pattern = (fs::temp_directory_path() / "tonehark-keys-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr)
                dir = pattern;
        }
        return dir;
    }

    TextBox box;
    fs::path dir;
};

const std::string FirstLine = "2025-03-14T14:09:26.535+00:00\t";
const std::string SecondLine = "2025-03-14T14:09:27.535+00:00\t";

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TextBoxTimes, OnlyDecodedKeysStillInTheTextHaveTimes)
{
    decode('5', First);
    decode('5', Second);
    EXPECT_EQ(box.linesToCopy(), FirstLine + "5\n" + SecondLine + "5\n");

    // Typed keys have no time; the decoded ones keep theirs.
    box.setCursorPosition(1);
    QTest::keyClicks(&box, "call 5");
    ASSERT_EQ(box.text(), " call 555");
    EXPECT_EQ(box.linesToCopy(), FirstLine + "5\n" + SecondLine + "5\n");

    // With a selection, its decoded keys only.
    box.setSelection(6, 2);
    EXPECT_EQ(box.linesToCopy(), FirstLine + "5\n");
    box.setSelection(1, 6);
    EXPECT_EQ(box.linesToCopy(), "");

    // The first decoded key deleted (Delete right before it): the second keeps its time.
    box.setCursorPosition(7);
    QTest::keyClick(&box, Qt::Key_Delete);
    ASSERT_EQ(box.text(), " call 55");
    EXPECT_EQ(box.linesToCopy(), SecondLine + "5\n");

    // Clear: none is left.
    box.setText(std::string(" "));
    EXPECT_EQ(box.linesToCopy(), "");
    EXPECT_TRUE(box.timedKeys().all().empty());
}

TEST_F(TextBoxTimes, TheMenuCopiesWithTimesAndOffersToSaveOnceThereAreKeys)
{
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    auto* copy = menu->findChild<QAction*>("copyWithTimes");
    auto* save = menu->findChild<QAction*>("saveKeys");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(copy->text(), "Copy &with times");
    EXPECT_EQ(save->text(), QString::fromUtf8("&Save keys\u2026"));
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    // The toolkit's own entries are still there.
    EXPECT_GT(menu->actions().size(), 4);
    menu->close();

    decode('1', First);
    decode('#', Second);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    copy = menu->findChild<QAction*>("copyWithTimes");
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>("saveKeys")->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), FirstLine + "1\n" + SecondLine + "#\n");
}

TEST_F(TextBoxTimes, SaveKeysWritesEveryKeyIntoTheFileChosen)
{
    ASSERT_FALSE(tempDir().empty());
    const fs::path file = tempDir() / "keys.txt";
    decode('1', First);
    decode('2', Second);
    // Saved are the keys of the whole text, whatever is selected.
    box.setSelection(0, 2);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    box.saveKeys();
    // The dialog does not hold the caller up; the user picks a new file.
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);

    EXPECT_EQ(FileText(file), FirstLine + "1\n" + SecondLine + "2\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(tempDir()), fs::directory_iterator()), 1);

    // Saved again over it, after a Clear: the file is replaced, not added to.
    box.setText(std::string(" "));
    decode('9', Second);
    EXPECT_TRUE(box.saveKeysTo(QString::fromStdString(file.string())));
    EXPECT_EQ(FileText(file), SecondLine + "9\n");
}

struct SaveFailure {
    const char* what;
    std::string (*target)(const fs::path& dir);  // makes what is needed; the path to save to
};

void PrintTo(const SaveFailure& c, std::ostream* out)
{
    *out << c.what;
}

class SavingFails : public TextBoxTimes, public ::testing::WithParamInterface<SaveFailure> {};

// One line naming the cause, and nothing left behind: no part of a file,
// and whatever was there as it was.
TEST_P(SavingFails, SaysWhyInOneLineAndLeavesNothingBehind)
{
    ASSERT_FALSE(tempDir().empty());
    const std::string target = GetParam().target(tempDir());
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(tempDir()))
        before.push_back(entry.path());
    decode('1', First);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    ModalBoxCloser closer;
    EXPECT_FALSE(box.saveKeysTo(QString::fromStdString(target)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen.empty(); }));

    const ModalBoxCloser::Seen& told = closer.seen.front();
    EXPECT_EQ(told.title, "Woops");
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_EQ(told.buttons, 1);
    const std::string opening = "Cannot save the keys to " + target + ": ";
    EXPECT_EQ(told.text.rfind(opening, 0), 0u) << told.text;
    EXPECT_GT(told.text.size(), opening.size()) << "no cause";
    EXPECT_EQ(told.text.find('\n'), std::string::npos);
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(tempDir()))
        after.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SavingFails,
    ::testing::Values(SaveFailure{"NoSuchFolder", [](const fs::path& dir) { return (dir / "gone" / "keys.txt").string(); }},
                      SaveFailure{"AFolder",
                                  [](const fs::path& dir) {
                                      fs::create_directory(dir / "keys.txt");
                                      std::ofstream(dir / "keys.txt" / "inside") << "kept";
                                      return (dir / "keys.txt").string();
                                  }},
                      SaveFailure{"UnderAFile",
                                  [](const fs::path& dir) {
                                      std::ofstream(dir / "plain") << "kept";
                                      return (dir / "plain" / "keys.txt").string();
                                  }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
