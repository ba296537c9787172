#pragma once

// The spectrum's picture painted the plain way, as a measure for the picture
// area's own painting: the background and then each line filled or drawn by
// the painter, one call a line, cut at the drawing area's edges. A line along
// x or y covers the unit squares it runs through, both ends included; a
// slanted line is drawn with a pen as many device pixels wide as a unit has.
// And a spectrum with bars of every kind to paint.

#include "analysis/Block.h"
#include "analysis/DrawingSurface.h"
#include "ui/PictureImage.h"

#include <QFrame>
#include <QLineF>
#include <QPaintEvent>
#include <QPainter>
#include <QRectF>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace tonehark::testing {

// The picture of an area of `size` units, through `painter`.
inline void PaintLinesOneByOne(QPainter& painter, QSize size, const PictureLines& lines, const QColor& back,
                               const QColor& fore, qreal penWidth)
{
    const QRect area(QPoint(0, 0), size);
    painter.setClipRect(area);
    painter.fillRect(area, back);
    for (const QRectF& square : lines.squares)
        painter.fillRect(square, fore);
    QPen pen(fore, penWidth);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLines(lines.slanted);
}

// Bars of every kind, BarScale 100: none, hidden under the border, within
// the area, taller than the area; whole and fractional heights; and
// neighbours of different heights, so that each bar's columns show.
inline Spectrum MixedSpectrum()
{
    Spectrum spectrum{};
    for (int bar = 1; bar <= 255; ++bar) {
        const int whole = (bar * 37) % 97;  // 0 to 96 pixels
        spectrum[static_cast<std::size_t>(2 * bar)] = static_cast<float>(100 * whole * whole);
        spectrum[static_cast<std::size_t>(2 * bar + 1)] = bar % 2 != 0 ? 200.0f : 0.0f;  // sqrt(2) more
    }
    return spectrum;
}

// A picture area that paints its lines one by one, with the focus ring on
// top and the border left to the frame.
class ReferencePictureBox : public QFrame, public DrawingSurface {
public:
    ReferencePictureBox(QWidget* parent, const QColor& back, const QColor& fore)
        : QFrame(parent), Back(back), Fore(fore)
    {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void clear() override
    {
        Lines.squares.clear();
        Lines.slanted.clear();
        Position = QPointF(0, 0);
        update();
    }
    void moveTo(float x, float y) override { Position = QPointF(x, y); }
    const PictureLines& lines() const { return Lines; }
    void lineTo(float x, float y) override
    {
        const QPointF end(x, y);
        if (Position.x() == end.x() || Position.y() == end.y()) {
            Lines.squares.append(QRectF(QPointF(std::floor(std::min(Position.x(), end.x())),
                                          std::floor(std::min(Position.y(), end.y()))),
                                  QPointF(std::floor(std::max(Position.x(), end.x())) + 1,
                                          std::floor(std::max(Position.y(), end.y())) + 1)));
        } else {
            Lines.slanted.append(QLineF(Position, end));
        }
        Position = end;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.translate(contentsRect().topLeft());
            PaintLinesOneByOne(painter, contentsRect().size(), Lines, Back, Fore,
                               painter.device()->devicePixelRatioF());
            if (hasFocus()) {
                const QColor mark = palette().color(QPalette::Highlight);
                const int w = contentsRect().width();
                const int h = contentsRect().height();
                painter.fillRect(QRect(0, 0, w, 1), mark);
                painter.fillRect(QRect(0, h - 1, w, 1), mark);
                painter.fillRect(QRect(0, 1, 1, h - 2), mark);
                painter.fillRect(QRect(w - 1, 1, 1, h - 2), mark);
            }
        }
        if (!contentsRect().contains(event->rect()))
            QFrame::paintEvent(event);
    }

private:
    QColor Back;
    QColor Fore;
    PictureLines Lines;
    QPointF Position;
};

}  // namespace tonehark::testing
