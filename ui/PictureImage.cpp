#include "ui/PictureImage.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

namespace tonehark {

QRect DeviceFillRect(const QTransform& toDevice, const QRectF& rect)
{
    // The painter's own arithmetic for a fill that is only moved or scaled.
    QRectF mapped = rect;
    if (toDevice.type() == QTransform::TxTranslate)
        mapped = rect.translated(toDevice.dx(), toDevice.dy());
    else if (toDevice.type() != QTransform::TxNone)
        mapped = toDevice.mapRect(rect);
    int x1 = qRound(mapped.x());
    int y1 = qRound(mapped.y());
    int x2 = qRound(mapped.right());
    int y2 = qRound(mapped.bottom());
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

QRect PaintPictureImage(QImage& image, QSize size, const QTransform& toDevice, const PictureLines& lines,
                        const QColor& back, const QColor& fore, qreal penWidth)
{
    const QRect area = DeviceFillRect(toDevice, QRectF(QPointF(0, 0), size));
    if (area.isEmpty())
        return area;
    if (image.size() != area.size() || image.format() != QImage::Format_RGB32)
        image = QImage(area.size(), QImage::Format_RGB32);
    image.fill(back);

    // Without turning or shearing, every square is a rectangle of whole
    // device pixels, found as the painter finds it.
    const bool upright = toDevice.type() <= QTransform::TxScale;
    if (upright) {
        const QRgb pixel = fore.rgb();
        const QRect bounds(QPoint(0, 0), area.size());
        uchar* const bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (const QRectF& square : lines.squares) {
            const QRect pixels = DeviceFillRect(toDevice, square).translated(-area.topLeft()) & bounds;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                QRgb* const row = reinterpret_cast<QRgb*>(bits + y * stride);
                std::fill(row + pixels.left(), row + pixels.left() + pixels.width(), pixel);
            }
        }
    }
    if (!upright || !lines.slanted.isEmpty()) {
        QPainter painter(&image);
        painter.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        painter.setClipRect(QRect(QPoint(0, 0), size));
        if (!upright) {
            for (const QRectF& square : lines.squares)
                painter.fillRect(square, fore);
        }
        QPen pen(fore, penWidth);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLines(lines.slanted);
    }
    return area;
}

void DrawDevicePixels(QPainter& painter, const QImage& image, QPoint at)
{
    painter.save();
    // A world transform that cancels the rest of the painter's mapping, so
    // that the painter takes device pixels as they are.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.drawImage(QPointF(at), image);
    painter.restore();
}

}  // namespace tonehark
