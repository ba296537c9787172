#include "ui/frmAbout.h"

#include "ui/Backdrop.h"
#include "ui/LineControl.h"
#include "ui/Twips.h"
#include "ui/WindowFonts.h"
#include "ui/X11WindowHints.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

namespace tonehark {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, Qt::Alignment alignment,
                  double pointSize, const QColor& colour, const QRect& geometry)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(WindowFont(pointSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromUtf8(AboutCaption));
    setSizeGripEnabled(false);

    // The client area's place on the screen and its size are fixed.
    const QRect client = TwipsRect(*this, 2340, 1935, 5730, 3555);
    setGeometry(client);
    setFixedSize(client.size());

    const QColor black(0, 0, 0);
    lblTitle = MakeLabel(this, "lblTitle", AboutTitle, Qt::AlignHCenter, 18, black,
                         TwipsRect(*this, 720, 240, 3885, 480));
    Label1 = MakeLabel(this, "Label1", AboutSummary, Qt::AlignHCenter, 12,
                       palette().color(QPalette::ButtonText), TwipsRect(*this, 720, 720, 4095, 615));
    lblDescription = MakeLabel(this, "lblDescription", AboutCredits, Qt::AlignLeft, 12, black,
                               TwipsRect(*this, 840, 1560, 3885, 1290));

    // A two-tone separator: the grey line over the white one, the white
    // showing one row below it and starting one pixel further right.
    Line1[0] = new LineControl(this, QColor(255, 255, 255), 2);
    Line1[0]->setLine(TwipsToPixelsX(*this, 105), TwipsToPixelsX(*this, 5654), TwipsToPixelsY(*this, 2880));
    Line1[1] = new LineControl(this, QColor(128, 128, 128), 1);
    Line1[1]->setLine(TwipsToPixelsX(*this, 90), TwipsToPixelsX(*this, 5654), TwipsToPixelsY(*this, 2880));
    for (int index = 0; index < 2; ++index) {
        Line1[index]->setObjectName(QStringLiteral("Line1"));
        Line1[index]->setProperty("index", index);
    }
    Line1[1]->raise();

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(*this, 2040, 3000, 1260, 345));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    cmdOK->setFocus();

    AskForFixedDialogFrame(*this);
}

void frmAbout::cmdOK_Click()
{
    close();
}

void frmAbout::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Background.paint(painter, event->rect(), palette());
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // OK is the cancel button as well: Esc presses it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tonehark
