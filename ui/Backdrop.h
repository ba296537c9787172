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

// The picture, one palette entry per colour, with `scale` image pixels to a
// pixel of the 640 x 480 design (its size rounded up to whole pixels). Each
// image pixel takes the colour of the design at the pixel's centre, so the
// bands' edges are as sharp at every scale as at 1, where the image is the
// design itself.
QImage MakeBackdrop(double scale = 1.0);

// What a window paints behind its controls. The picture is as large as 640 x
// 480 pixels at 96 dots per inch (9600 x 7200 twips), so it grows with the
// window's logical resolution as the controls do, and it is made afresh at
// the window's device pixel ratio: on a scaled screen it is drawn from the
// design, not enlarged. The image made for the last scale is kept.
class Backdrop {
public:
    // Fills `area` of the window with the button-face colour and draws the
    // picture from the window's top-left corner over it.
    void paint(QPainter& painter, const QRect& area, const QPalette& palette);

private:
    QImage Picture;  // at PictureScale, converted for fast drawing
    double PictureScale = 0;
};

}  // namespace tonehark
