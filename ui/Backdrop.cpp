#include "ui/Backdrop.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace tonehark {

namespace {

// Palette entry of pixel (x, y): 1 + the band it lies in, 0 for the blue.
// Pixel x belongs to the first band whose right edge in row y,
// lastPixelInTopRow - 0.475 y, lies at or right of it.
int PaletteIndexAt(int x, int y)
{
    const int position = EdgeShiftDenominator * x + EdgeShiftNumerator * y;
    for (std::size_t band = 0; band < BackdropBands.size(); ++band) {
        if (position <= EdgeShiftDenominator * BackdropBands[band].lastPixelInTopRow)
            return static_cast<int>(band) + 1;
    }
    return 0;
}

// The picture as the windows draw it, converted once.
const QImage& ScreenBackdrop()
{
    static const QImage image = MakeBackdrop().convertToFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace

QImage MakeBackdrop()
{
    QImage image(BackdropWidth, BackdropHeight, QImage::Format_Indexed8);
    QList<QRgb> colours{BackdropBlue};
    for (const BackdropBand& band : BackdropBands)
        colours.append(band.colour);
    image.setColorTable(colours);

    for (int y = 0; y < BackdropHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < BackdropWidth; ++x)
            row[x] = static_cast<uchar>(PaletteIndexAt(x, y));
    }
    return image;
}

void PaintBackdrop(QPainter& painter, const QRect& area, const QPalette& palette)
{
    painter.fillRect(area, palette.color(QPalette::Button));
    const QImage& image = ScreenBackdrop();
    const QRect visible = area.intersected(image.rect());
    if (!visible.isEmpty())
        painter.drawImage(visible.topLeft(), image, visible);
}

}  // namespace tonehark
