#include "ui/Backdrop.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonehark {

namespace {

// The design's resolution: one picture pixel a screen pixel at 96 dots per
// inch.
constexpr double DesignDotsPerInch = 96.0;

// The last image column of band `band` in image row `row`, at `scale` image
// pixels a design pixel. A design pixel (x, y) lies in the first band whose
// right edge in row y, lastPixelInTopRow - 0.475 y, lies at or right of it,
// that is where 40 x + 19 y <= 40 lastPixelInTopRow. Taken at pixel centres,
// (x + 1/2, y + 1/2) = ((X + 1/2) / scale, (Y + 1/2) / scale) for image pixel
// (X, Y), that is 80 X <= scale (80 last + 59) - 38 Y - 59; at scale 1 it is
// the rule itself.
int LastColumnOfBand(std::size_t band, int row, double scale)
{
    const double last = BackdropBands[band].lastPixelInTopRow;
    const double limit = scale * (2 * EdgeShiftDenominator * last + EdgeShiftDenominator + EdgeShiftNumerator) -
                         2.0 * EdgeShiftNumerator * row - (EdgeShiftDenominator + EdgeShiftNumerator);
    return static_cast<int>(std::floor(limit / (2 * EdgeShiftDenominator)));
}

}  // namespace

QImage MakeBackdrop(double scale)
{
    const int width = static_cast<int>(std::ceil(BackdropWidth * scale));
    const int height = static_cast<int>(std::ceil(BackdropHeight * scale));
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours{BackdropBlue};
    for (const BackdropBand& band : BackdropBands)
        colours.append(band.colour);
    image.setColorTable(colours);

    // Palette entry 1 + b for band b, from the left; 0 for the blue.
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        int start = 0;
        for (std::size_t band = 0; band < BackdropBands.size(); ++band) {
            const int end = std::clamp(LastColumnOfBand(band, y, scale) + 1, start, width);
            std::memset(row + start, static_cast<int>(band) + 1, static_cast<std::size_t>(end - start));
            start = end;
        }
        std::memset(row + start, 0, static_cast<std::size_t>(width - start));
    }
    return image;
}

void Backdrop::paint(QPainter& painter, const QRect& area, const QPalette& palette)
{
    const QPaintDevice& device = *painter.device();
    const double ratio = device.devicePixelRatioF();
    const double scale = ratio * device.logicalDpiX() / DesignDotsPerInch;
    if (Picture.isNull() || scale != PictureScale || ratio != Picture.devicePixelRatio()) {
        Picture = MakeBackdrop(scale).convertToFormat(QImage::Format_RGB32);
        // Drawn at the device's own ratio: one image pixel a device pixel.
        Picture.setDevicePixelRatio(ratio);
        PictureScale = scale;
    }

    painter.fillRect(area, palette.color(QPalette::Button));
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), Picture);
    painter.restore();
}

}  // namespace tonehark
