#pragma once

#include "ui/Backdrop.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace tonehark {

class LineControl;

// The about window: the program's name, what it does and who made it, over
// the backdrop picture, with one OK button that closes it. Closing destroys
// it; the main window makes a new one when it is wanted again.
class frmAbout : public QDialog {
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // OK: closes and destroys the window.
    void cmdOK_Click();

    QLabel* lblTitle;
    QLabel* Label1;
    QLabel* lblDescription;
    std::array<LineControl*, 2> Line1;  // [1], grey, lies over [0], white
    QPushButton* cmdOK;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Backdrop Background;
};

// Fixed texts of the about window.
inline constexpr const char* AboutCaption = "About Tonehark";
inline constexpr const char* AboutTitle = "Tonehark";
inline constexpr const char* AboutSummary = "Decodes DTMF tones using the sound card..";
inline constexpr const char* AboutCredits =
    "Written by the Tonehark team. Its FFT is the classic radix-2 decimation-in-time algorithm.";

}  // namespace tonehark
