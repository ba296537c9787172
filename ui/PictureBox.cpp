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
    Lines.squares.reserve(256);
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
    pictureChanged();
}

void PictureBox::clear()
{
    // Both keep their capacity: a frame of bars allocates nothing.
    Lines.squares.clear();
    Lines.slanted.clear();
    CurrentPosition = QPointF(0, 0);
    pictureChanged();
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
        Lines.squares.append(QRectF(topLeft, bottomRight));
    } else {
        Lines.slanted.append(QLineF(start, end));
    }
    CurrentPosition = end;
    pictureChanged();
}

// The first change after a paint asks for the next paint; the others find it
// asked. While the box is hidden or its updates are off, the request is
// dropped, but showing it or turning its updates on again paints it whole,
// which clears the flag.
void PictureBox::pictureChanged()
{
    if (RepaintAsked)
        return;
    RepaintAsked = true;
    update(contentsRect());
}

QPixmap PictureBox::picture() const
{
    QImage image;
    PaintPictureImage(image, contentsRect().size(), QTransform(), Lines, BackColor, ForeColor, 1);
    if (image.isNull()) {
        QPixmap empty(1, 1);
        empty.fill(BackColor);
        return empty;
    }
    return QPixmap::fromImage(image);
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
    RepaintAsked = false;
    {
        QPainter painter(this);
        painter.translate(contentsRect().topLeft());
        // The picture is made for the device pixels this painter reaches,
        // which on a scaled screen depend on where the box lies, and drawn
        // onto exactly those pixels.
        const QTransform toDevice = painter.deviceTransform();
        const QRect pixels = PaintPictureImage(Shown, contentsRect().size(), toDevice, Lines, BackColor, ForeColor,
                                               painter.device()->devicePixelRatioF());
        if (!pixels.isEmpty())
            DrawDevicePixels(painter, Shown, pixels.topLeft());
        if (hasFocus()) {
            painter.setClipRect(QRect(QPoint(0, 0), contentsRect().size()));
            paintFocusMark(painter);
        }
    }
    // A new picture repaints only the drawing area; the border needs painting
    // only when the window system asks for more.
    if (!contentsRect().contains(event->rect()))
        QFrame::paintEvent(event);
}

}  // namespace tonehark
