#include "ui/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>

namespace tonehark {

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    // The sunken border, two pixels wide.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Lines.reserve(256);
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
    update(contentsRect());
}

void PictureBox::clear()
{
    Lines.clear();  // keeps its capacity: a frame allocates nothing
    CurrentPosition = QPointF(0, 0);
    update(contentsRect());
}

void PictureBox::moveTo(float x, float y)
{
    CurrentPosition = QPointF(x, y);
}

void PictureBox::lineTo(float x, float y)
{
    const QPointF end(x, y);
    Lines.append(QLineF(CurrentPosition, end));
    CurrentPosition = end;
    update(contentsRect());
}

QPixmap PictureBox::picture() const
{
    QPixmap picture(contentsRect().size().expandedTo(QSize(1, 1)));
    QPainter painter(&picture);
    paintPicture(painter);
    return picture;
}

// The background and the lines, in the coordinates of the area inside the
// border, cut at its edges.
void PictureBox::paintPicture(QPainter& painter) const
{
    const QRect area(QPoint(0, 0), contentsRect().size());
    painter.setClipRect(area);
    painter.fillRect(area, BackColor);
    painter.setPen(QPen(ForeColor, 0));
    painter.drawLines(Lines);
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.translate(contentsRect().topLeft());
        paintPicture(painter);
    }
    QFrame::paintEvent(event);
}

}  // namespace tonehark
