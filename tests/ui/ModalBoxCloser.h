#pragma once

#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace tonehark::testing {

// Watches for modal message boxes while it lives and closes each one with
// its OK button, noting what it showed.
class ModalBoxCloser : public QObject {
public:
    struct Seen {
        std::string text;
        std::string title;
        QMessageBox::Icon icon;
        int buttons;
        bool modal;
        bool otherWindowShown;  // whether another window of the program was shown
    };

    ModalBoxCloser();

    std::vector<Seen> seen;

private:
    void poll();

    QTimer Timer;
};

}  // namespace tonehark::testing
