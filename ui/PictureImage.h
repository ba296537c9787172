#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QVector>

class QPainter;

namespace tonehark {

// What was drawn on a picture since it was last cleared: the lines along x or
// y as the unit squares they run through, the others as they are.
struct PictureLines {
    QVector<QRectF> squares;
    QVector<QLineF> slanted;
};

// The device pixels that the toolkit's painter fills for `rect` when it maps
// with `toDevice` (which only moves and scales) and draws without
// antialiasing: each edge mapped, then rounded to the nearest pixel edge.
// For a mapping that turns or shears, the pixels round the mapped bounds.
QRect DeviceFillRect(const QTransform& toDevice, const QRectF& rect);

// The picture of an area of `size` units, made the way a painter mapping with
// `toDevice` would paint it: the background filled, then each square filled
// and each slanted line drawn with a pen `penWidth` device pixels wide, all
// cut at the area's edges. `image` receives the device pixels of the filled
// background (DeviceFillRect of the area), which the result tells. The
// squares are written straight into the image; only slanted lines and
// mappings that turn or shear go through a painter. The image keeps its
// memory from one picture to the next while the size stays.
QRect PaintPictureImage(QImage& image, QSize size, const QTransform& toDevice, const PictureLines& lines,
                        const QColor& back, const QColor& fore, qreal penWidth);

// Draws `image` pixel for pixel onto the painter's device, its top-left pixel
// at `at` in the device's own pixels, whatever the painter's scaling: a plain
// copy, where drawing it in scaled units would go through the toolkit's
// image scaling even when the scale comes out at one.
void DrawDevicePixels(QPainter& painter, const QImage& image, QPoint at);

}  // namespace tonehark
