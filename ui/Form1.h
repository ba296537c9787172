#pragma once

#include "capture/CaptureLoop.h"
#include "output/TimedKeys.h"
#include "ui/Backdrop.h"
#include "ui/MessageBoxes.h"
#include "ui/frmAbout.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace tonehark {

class DeviceComboBox;
class PictureBox;
class TextBox;

// The main window: the decoded text with its Clear button, the spectrum
// area, the device list and the Start, Close and About buttons, over the
// backdrop picture. It owns the capture state; Start runs the capture loop
// inside its own click handler.
class Form1 : public QWidget {
public:
    explicit Form1(WaveInApi& api, QWidget* parent = nullptr);
    ~Form1() override;

    // Lists the devices and prepares the analysis. False when no device can
    // capture: the user has been told, and the program must end without
    // showing the window.
    bool Form_Load();

    void Start_Click();
    // Releases the device and ends the program, also from inside capture.
    void Close_Click();
    // Clear: the decoded text goes back to a single space.
    void Command1_Click();
    // Shows the about window, making it first when there is none, and
    // brings it to the front with the focus.
    void About_Click();

    CaptureLoop& captureLoop() { return Loop; }
    frmAbout* aboutWindow() const { return AboutWindow; }

    TextBox* Text1;
    QPushButton* Command1;
    PictureBox* Display;
    DeviceComboBox* DeviceBox;
    QPushButton* Start;
    QPushButton* Close;
    QPushButton* About;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Tells the decoded text when each key was heard, by the wall clock,
    // and what was measured of it once its tones have ended.
    class KeyTimes : public KeyListener {
    public:
        explicit KeyTimes(Form1& form) : Form(form) {}
        void keyAppended(char key, std::int64_t at) override;
        void keyReleased(char key, std::int64_t at) override;
        void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override;

    private:
        Form1& Form;
        WallClock::time_point Last{};  // of the key before
        // The keys that still sound: each one's start and id in the text.
        struct Sounding {
            char key;
            std::int64_t start;
            std::uint64_t id;
        };
        std::vector<Sounding> Keys;
    };

    // The program ends when none of its windows is left open.
    void endIfNoWindowLeft();

    WaveInApi& Api;
    MessageBoxes Messages;
    KeyTimes Heard{*this};
    CaptureLoop Loop;
    QPointer<frmAbout> AboutWindow;
    Backdrop Background;
    bool Ending = false;
};

// The fixed texts of the main window.
inline constexpr const char* MainCaption = "Tonehark (N0CALL)";

}  // namespace tonehark
