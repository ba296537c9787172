#include "ui/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace tonehark {

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    // The sunken border, two pixels wide.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    clear();
}

void PictureBox::setBackColor(const QColor& colour)
{
    BackColor = colour;
    clear();
}

void PictureBox::setForeColor(const QColor& colour)
{
    ForeColor = colour;
}

void PictureBox::clear()
{
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (Picture.size() != size)
        Picture = QPixmap(size);
    Picture.fill(BackColor);
    CurrentPosition = QPointF(0, 0);
    update();
}

void PictureBox::moveTo(float x, float y)
{
    CurrentPosition = QPointF(x, y);
}

void PictureBox::lineTo(float x, float y)
{
    const QPointF end(x, y);
    {
        QPainter painter(&Picture);
        painter.setPen(QPen(ForeColor, 0));
        painter.drawLine(QLineF(CurrentPosition, end));
    }
    CurrentPosition = end;
    update(contentsRect());
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackColor);
    painter.drawPixmap(contentsRect().topLeft(), Picture);
    painter.end();
    QFrame::paintEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (Picture.size() != contentsRect().size())
        clear();
}

}  // namespace tonehark
