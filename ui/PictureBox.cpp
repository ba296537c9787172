#include "ui/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tonehark {

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    // The sunken border, two pixels wide.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Squares.reserve(256);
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
    // Both keep their capacity: a frame of bars allocates nothing.
    Squares.clear();
    Slanted.clear();
    CurrentPosition = QPointF(0, 0);
    update(contentsRect());
}

void PictureBox::moveTo(float x, float y)
{
    CurrentPosition = QPointF(x, y);
}

void PictureBox::lineTo(float x, float y)
{
    const QPointF start = CurrentPosition;
    const QPointF end(x, y);
    if (start.x() == end.x() || start.y() == end.y()) {
        const QPointF topLeft(std::floor(std::min(start.x(), end.x())), std::floor(std::min(start.y(), end.y())));
        const QPointF bottomRight(std::floor(std::max(start.x(), end.x())) + 1,
                                  std::floor(std::max(start.y(), end.y())) + 1);
        Squares.append(QRectF(topLeft, bottomRight));
    } else {
        Slanted.append(QLineF(start, end));
    }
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
    for (const QRectF& square : Squares)
        painter.fillRect(square, ForeColor);
    if (!Slanted.isEmpty()) {
        // As many device pixels wide as a unit has.
        QPen pen(ForeColor, painter.device()->devicePixelRatioF());
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLines(Slanted);
    }
}

// A ring one unit wide along the drawing area's edge, in the highlight
// colour.
void PictureBox::paintFocusMark(QPainter& painter) const
{
    const QSize size = contentsRect().size();
    if (size.width() < 2 || size.height() < 2)
        return;
    const QColor mark = palette().color(QPalette::Highlight);
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(QRect(0, 0, w, 1), mark);
    painter.fillRect(QRect(0, h - 1, w, 1), mark);
    painter.fillRect(QRect(0, 1, 1, h - 2), mark);
    painter.fillRect(QRect(w - 1, 1, 1, h - 2), mark);
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.translate(contentsRect().topLeft());
        paintPicture(painter);
        if (hasFocus())
            paintFocusMark(painter);
    }
    // A new picture repaints only the drawing area; the border needs painting
    // only when the window system asks for more.
    if (!contentsRect().contains(event->rect()))
        QFrame::paintEvent(event);
}

}  // namespace tonehark
