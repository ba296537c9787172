// The picture area's image of device pixels against the painter filling each
// line: the same pixels at every scale and at every place of the area on the
// device, halfway pixels included.

#include "analysis/SpectrumBars.h"
#include "tests/ui/ReferencePictureBox.h"
#include "tests/ui/TestColors.h"
#include "ui/PictureImage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace tonehark::testing {
namespace {

const QRgb Unpainted = qRgb(255, 0, 255);
const QSize Area(251, 77);

struct Mapping {
    const char* name;
    QTransform toDevice;
};

// The first difference between the image and the same pixels of `device`,
// or an empty string.
std::string FirstDifference(const QImage& image, const QImage& device, QPoint at)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != device.pixel(at.x() + x, at.y() + y))
                return "device pixel " + std::to_string(at.x() + x) + ", " + std::to_string(at.y() + y);
        }
    }
    return {};
}

TEST(PictureImageTest, SamePixelsAsFillingEachLine)
{
    ReferencePictureBox lines(nullptr, PaleYellow, Orange);
    DrawBars(MixedSpectrum(), 81, 100, lines);
    // A slanted line, one along x, and one that leaves the area.
    lines.moveTo(3, 5);
    lines.lineTo(60, 40);
    lines.lineTo(200, 40);
    lines.lineTo(300, 40);

    const Mapping mappings[] = {
        {"unscaled", QTransform::fromTranslate(98, 130)},
        {"unscaled at the origin", QTransform()},
        {"125 %", QTransform(1.25, 0, 0, 1.25, 122.5, 162.5)},
        {"125 %, a quarter in", QTransform(1.25, 0, 0, 1.25, 121.25, 163.75)},
        {"150 %", QTransform(1.5, 0, 0, 1.5, 147, 195)},
        {"150 %, halfway pixels", QTransform(1.5, 0, 0, 1.5, 148.5, 196.5)},
        {"175 %", QTransform(1.75, 0, 0, 1.75, 171.5, 227.5)},
        {"200 %", QTransform(2, 0, 0, 2, 196, 260)},
        {"250 %", QTransform(2.5, 0, 0, 2.5, 245, 325)},
        {"300 %", QTransform(3, 0, 0, 3, 6, 6)},
        {"turned a quarter", QTransform(0, 1, -1, 0, 120, 10)},
        {"turned a quarter at 200 %", QTransform(0, 2, -2, 0, 200, 20)},
    };
    for (const Mapping& mapping : mappings) {
        SCOPED_TRACE(mapping.name);
        const qreal penWidth = std::hypot(mapping.toDevice.m11(), mapping.toDevice.m12());
        QImage device(1100, 1100, QImage::Format_RGB32);
        device.fill(Unpainted);
        {
            QPainter painter(&device);
            painter.setTransform(mapping.toDevice);
            PaintLinesOneByOne(painter, Area, lines.lines(), PaleYellow, Orange, penWidth);
        }
        QImage image;
        const QRect pixels =
            PaintPictureImage(image, Area, mapping.toDevice, lines.lines(), PaleYellow, Orange, penWidth);
        ASSERT_EQ(image.size(), pixels.size());
        ASSERT_TRUE(QRect(QPoint(0, 0), device.size()).contains(pixels));
        // The image is the area's background and no more.
        EXPECT_GE(pixels.width() * pixels.height(),
                  static_cast<int>(std::floor(Area.width() * penWidth) * std::floor(Area.height() * penWidth)));
        EXPECT_EQ(FirstDifference(image, device, pixels.topLeft()), "");
    }
}

}  // namespace
}  // namespace tonehark::testing
