#pragma once

#include <QColor>
#include <QImage>

#include <array>

class QPainter;
class QRect;
class QPalette;

namespace tonehark {

// The picture behind both windows: deep blue, with a fan of eleven parallel
// bands along its left side that rise to the right and get lighter towards
// the top-left corner.
inline constexpr int BackdropWidth = 640;
inline constexpr int BackdropHeight = 480;
inline constexpr QRgb BackdropBlue = qRgb(0, 57, 173);

struct BackdropBand {
    QRgb colour;
    // The last pixel of the band in the top row; the band's right edge moves
    // left by EdgeShiftPerRow with every row down.
    int lastPixelInTopRow;
};

// From the left: the lightest band, cut by the picture's left edge, first.
inline constexpr std::array<BackdropBand, 11> BackdropBands{{
    {qRgb(145, 189, 249), 115},
    {qRgb(118, 164, 235), 154},
    {qRgb(97, 149, 226), 178},
    {qRgb(78, 131, 217), 202},
    {qRgb(66, 117, 211), 222},
    {qRgb(54, 109, 206), 237},
    {qRgb(41, 94, 198), 258},
    {qRgb(33, 90, 189), 273},
    {qRgb(18, 79, 189), 282},
    {qRgb(12, 74, 181), 296},
    {qRgb(8, 66, 181), 305},
}};

// 0.475 pixel a row, kept as a fraction so that every edge lands on the same
// pixel on every machine.
inline constexpr int EdgeShiftNumerator = 19;
inline constexpr int EdgeShiftDenominator = 40;

// The 640 x 480 picture, one palette entry per colour.
QImage MakeBackdrop();

// Fills `area` of a window with the button-face colour and draws the picture
// unscaled from the window's top-left corner over it.
void PaintBackdrop(QPainter& painter, const QRect& area, const QPalette& palette);

}  // namespace tonehark
