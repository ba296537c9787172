#pragma once

#include "output/TimedKeys.h"
#include "profiles/Profile.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

namespace tonehark {

// The text field's Key details: a table of the decoded keys given, a row a
// key, with what was measured of each (the table that --measure writes,
// with the time of day at which each was heard), and, with a standard
// profile picked, each key's verdict. Copy puts the table on the
// clipboard, tab-separated with its header, as spreadsheets take it.
class KeyDetails : public QDialog {
public:
    // `folders`: where the standard profiles are looked for.
    KeyDetails(const std::vector<TimedKeys::Key>& keys, const std::vector<std::string>& folders,
               QWidget* parent = nullptr);

    // The table as Copy copies it.
    std::string tableText() const;
    void copy();
    // Judges the keys against the profile picked (none: the first entry).
    void pickProfile(int index);

private:
    void fill();

    std::vector<TimedKeys::Key> Keys;
    std::vector<std::string> Folders;
    std::optional<Profile> Picked;
    QTableWidget* Table;
    QComboBox* Profiles;
    QLabel* ProfileError;
};

}  // namespace tonehark
