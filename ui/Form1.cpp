#include "ui/Form1.h"

#include "analysis/Block.h"
#include "ui/Backdrop.h"
#include "ui/DeviceComboBox.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"
#include "ui/WindowFonts.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tonehark {

namespace {

const QColor PaleYellow(255, 255, 192);
const QColor Orange(255, 128, 0);
const QColor White(255, 255, 255);

void SetBaseColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

// A caption's "&" marks the letter that presses the button with Alt.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, double pointSize,
                        const QRect& geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(WindowFont(pointSize));
    button->setGeometry(geometry);
    // Enter presses a button while it holds the focus; the window has no
    // default button.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

Form1::Form1(WaveInApi& api, QWidget* parent)
    : QWidget(parent),
      Text1(new TextBox(this)),
      Command1(MakeButton(this, "Command1", "C&lear", 9.75, TwipsRect(*this, 4320, 840, 975, 495))),
      Display(new PictureBox(this)),
      DeviceBox(new DeviceComboBox(this)),
      Start(MakeButton(this, "Start", "&Start", 12, TwipsRect(*this, 600, 4560, 1335, 495))),
      Close(MakeButton(this, "Close", "&Close", 12, TwipsRect(*this, 2760, 4560, 1335, 495))),
      About(MakeButton(this, "About", "&About", 12, TwipsRect(*this, 4950, 4560, 1335, 495))),
      Api(api),
      Messages(this),
      Loop(api, CaptureLoop::Window{*DeviceBox, *Display, *Text1, Messages,
                                    [] { QCoreApplication::processEvents(); }, &Heard})
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(MainCaption));
    resize(TwipsToPixelsX(*this, 6885), TwipsToPixelsY(*this, 5385));

    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(TwipsRect(*this, 1440, 840, 2415, 375));
    Text1->setFont(WindowFont(9.75));
    SetBaseColour(Text1, PaleYellow);
    Text1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Text1->setText(std::string(" "));

    Display->setObjectName(QStringLiteral("Display"));
    Display->setGeometry(TwipsRect(*this, 1440, 1920, 3825, 1215));
    Display->setBackColor(PaleYellow);
    Display->setForeColor(Orange);
    Display->setFillColor(White);

    DeviceBox->setObjectName(QStringLiteral("DeviceBox"));
    DeviceBox->setGeometry(TwipsRect(*this, 1560, 3480, 3735, 360));
    DeviceBox->setFont(WindowFont(9.75));
    SetBaseColour(DeviceBox, PaleYellow);
    DeviceBox->setEditText(QStringLiteral(" "));

    QWidget::setTabOrder(Start, Close);
    QWidget::setTabOrder(Close, About);
    QWidget::setTabOrder(About, Display);
    QWidget::setTabOrder(Display, Text1);
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, DeviceBox);
    Start->setFocus();

    connect(Start, &QPushButton::clicked, this, [this] { Start_Click(); });
    connect(Close, &QPushButton::clicked, this, [this] { Close_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(About, &QPushButton::clicked, this, [this] { About_Click(); });

    // The about window belongs to this window but counts as a window of its
    // own: the program goes on while either is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

Form1::~Form1()
{
    delete AboutWindow;
}

bool Form1::Form_Load()
{
    if (!InitDevices(Api, *DeviceBox, Messages))
        return false;
    Loop.audioFFT().BuildReverseTable();
    // The bars rise from the outer height of the picture area, border
    // included, so the lowest few pixels of every bar lie under the border.
    Loop.BaseLine = RoundToInt32(static_cast<float>(Display->height()));
    Loop.BarScale = 100;
    return true;
}

void Form1::Start_Click()
{
    Loop.Start_Click();
}

void Form1::Close_Click()
{
    if (Ending)
        return;
    Ending = true;
    Loop.CloseDevice();
    Loop.requestEnd();
    if (AboutWindow)
        AboutWindow->close();
    close();
    QCoreApplication::exit(0);
}

void Form1::Command1_Click()
{
    // A press that the event pump delivers once Close has begun ending the
    // program does nothing.
    if (Ending)
        return;
    Text1->setText(std::string(" "));
}

void Form1::About_Click()
{
    if (Ending)
        return;
    if (!AboutWindow) {
        AboutWindow = new frmAbout(this);
        // Queued, so that the closed window is gone when the test runs.
        connect(AboutWindow, &QObject::destroyed, this, &Form1::endIfNoWindowLeft, Qt::QueuedConnection);
    }
    // Shown already, perhaps behind other windows: it comes to the front
    // and takes the focus.
    AboutWindow->show();
    AboutWindow->raise();
    AboutWindow->activateWindow();
}

void Form1::KeyTimes::keyAppended(char key, std::int64_t at)
{
    // Blocks that waited for the loop come close together, so that a key
    // heard late in one block could seem to come before a key early in the
    // block before: such a time is taken to be the earlier key's. (A clock
    // set back by more than that is believed.)
    WallClock::time_point heard = HeardAt(WallClock::now(), at, Form.Loop.samplesAnalysed());
    if (heard < Last && Last - heard < std::chrono::seconds(1))
        heard = Last;
    Last = heard;
    Keys.push_back({key, at, Form.Text1->keyHeard(key, heard)});
}

void Form1::KeyTimes::keyReleased(char key, std::int64_t /*at*/)
{
    const auto found = std::find_if(Keys.begin(), Keys.end(), [&](const Sounding& k) { return k.key == key; });
    if (found != Keys.end())
        Keys.erase(found);
}

void Form1::KeyTimes::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    const auto found = std::find_if(Keys.begin(), Keys.end(), [&](const Sounding& k) { return k.key == key; });
    if (found == Keys.end())
        return;
    if (found->id != 0)
        Form.Text1->keyMeasured(found->id, FiguresOf(key, found->start, at, measures, CaptureRate));
    Keys.erase(found);
}

void Form1::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Background.paint(painter, event->rect(), palette());
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closed by its frame while the device opens or capture runs: the same
    // as Close, so that the device is released and neither the open nor the
    // loop goes on without a window.
    if (!Ending && (Loop.opening() || Loop.capturing()))
        Close_Click();
    event->accept();
    QTimer::singleShot(0, this, [this] { endIfNoWindowLeft(); });
}

void Form1::endIfNoWindowLeft()
{
    if (!isVisible() && (AboutWindow.isNull() || !AboutWindow->isVisible()))
        QCoreApplication::exit(0);
}

}  // namespace tonehark
