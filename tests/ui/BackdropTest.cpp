#include "tests/ui/BackdropEdges.h"
#include "ui/Backdrop.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

namespace tonehark::testing {
namespace {

// The picture as described: band colours from the left, the widths of the
// bands after the first along a row, the first band 116 pixels wide in the
// top row, edges moving 0.475 pixel left with every row.
const std::array<QRgb, 11> DescribedColours{
    qRgb(145, 189, 249), qRgb(118, 164, 235), qRgb(97, 149, 226), qRgb(78, 131, 217),
    qRgb(66, 117, 211),  qRgb(54, 109, 206),  qRgb(41, 94, 198),  qRgb(33, 90, 189),
    qRgb(18, 79, 189),   qRgb(12, 74, 181),   qRgb(8, 66, 181)};
const std::array<int, 11> DescribedTopWidths{116, 39, 24, 24, 20, 15, 21, 15, 9, 14, 9};
const QRgb Blue = qRgb(0, 57, 173);
constexpr double Shift = 0.475;

class BackdropTest : public ::testing::Test {
protected:
    const QImage image = MakeBackdrop();
    QRgb at(int x, int y) const { return image.pixel(x, y); }
};

TEST_F(BackdropTest, IsSixHundredFortyByFourHundredEightyInTwelveColours)
{
    EXPECT_EQ(image.size(), QSize(640, 480));
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(at(x, y));
    EXPECT_EQ(colours.size(), 12u);
    EXPECT_TRUE(colours.count(Blue));
    for (QRgb colour : DescribedColours)
        EXPECT_TRUE(colours.count(colour)) << std::hex << colour;
}

// The middle of each band, worked out from the description, on several rows.
TEST_F(BackdropTest, EachBandHasItsColourAlongSeveralRows)
{
    for (int y : {0, 60, 120, 200, 240, 300, 400, 479}) {
        double left = -Shift * y;  // the first band starts off the picture
        for (std::size_t band = 0; band < DescribedColours.size(); ++band) {
            const double right = left + DescribedTopWidths[band];
            const int middle = static_cast<int>(std::floor((left + right) / 2));
            if (middle >= 1 && right - 2 > 0) {
                EXPECT_EQ(at(middle, y), DescribedColours[band]) << "band " << band << " row " << y
                                                                 << " x " << middle;
            }
            left = right;
        }
        EXPECT_EQ(at(static_cast<int>(left) + 3, y), Blue) << "row " << y;
        EXPECT_EQ(at(639, y), Blue) << "row " << y;
    }
}

TEST_F(BackdropTest, LastEdgeRunsFromX305AtTheTopToX77AtTheBottom)
{
    const QRgb lastBand = DescribedColours.back();
    EXPECT_EQ(at(305, 0), lastBand);
    EXPECT_EQ(at(306, 0), Blue);
    EXPECT_EQ(at(77, 479), lastBand);
    EXPECT_EQ(at(78, 479), Blue);
    // In between, the first blue pixel of each row follows the slope.
    for (int y = 0; y < 480; ++y) {
        int firstBlue = 0;
        while (at(firstBlue, y) != Blue)
            ++firstBlue;
        EXPECT_NEAR(firstBlue, 306 - Shift * y, 1.0) << "row " << y;
        for (int x = firstBlue; x < 640; x += 37)
            ASSERT_EQ(at(x, y), Blue) << x << ", " << y;
    }
}

TEST_F(BackdropTest, FirstBandIs116WideInTheTopRowAndGoneBelowRow242)
{
    const QRgb first = DescribedColours.front();
    EXPECT_EQ(at(0, 0), first);
    EXPECT_EQ(at(115, 0), first);
    EXPECT_EQ(at(116, 0), DescribedColours[1]);
    EXPECT_EQ(at(0, 242), first);
    EXPECT_EQ(at(1, 242), DescribedColours[1]);
    for (int y = 243; y < 480; ++y)
        ASSERT_NE(at(0, y), first) << "row " << y;
}

TEST_F(BackdropTest, BandsAlongTheTopRowHaveTheDescribedWidths)
{
    std::vector<int> widths;
    QRgb current = at(0, 0);
    int run = 0;
    for (int x = 0; x < 640 && current != Blue; ++x) {
        if (at(x, 0) != current) {
            widths.push_back(run);
            current = at(x, 0);
            run = 0;
        }
        ++run;
    }
    ASSERT_EQ(widths.size(), DescribedTopWidths.size());
    for (std::size_t band = 0; band < widths.size(); ++band)
        EXPECT_EQ(widths[band], DescribedTopWidths[band]) << "band " << band;
}

TEST_F(BackdropTest, ColoursGetLighterTowardsTheLeft)
{
    // Along a row, every change of colour goes to a darker one, down to the blue.
    for (int y : {0, 120, 240}) {
        QRgb previous = at(0, y);
        int changes = 0;
        for (int x = 1; x < 640; ++x) {
            const QRgb colour = at(x, y);
            if (colour == previous)
                continue;
            EXPECT_LT(qGray(colour), qGray(previous)) << "x " << x << " row " << y;
            previous = colour;
            ++changes;
        }
        EXPECT_EQ(previous, Blue) << "row " << y;
        EXPECT_GE(changes, 10) << "row " << y;
    }
}

TEST_F(BackdropTest, PaintingShowsThePictureUnscaledAndButtonFaceBeyond)
{
    QImage window(700, 520, QImage::Format_RGB32);
    window.fill(Qt::black);
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(10, 200, 30));
    QPainter painter(&window);
    Backdrop backdrop;
    backdrop.paint(painter, window.rect(), palette);
    painter.end();
    for (QPoint p : {QPoint(0, 0), QPoint(305, 0), QPoint(306, 0), QPoint(77, 479), QPoint(639, 479), QPoint(0, 243)})
        EXPECT_EQ(window.pixel(p), at(p.x(), p.y())) << p.x() << ", " << p.y();
    for (QPoint p : {QPoint(640, 0), QPoint(699, 100), QPoint(0, 480), QPoint(699, 519)})
        EXPECT_EQ(window.pixel(p), qRgb(10, 200, 30)) << p.x() << ", " << p.y();
}

TEST_F(BackdropTest, AtScaleOneTheEdgesAreTheDesignsStraightLines)
{
    ExpectSharpStraightEdges(image.convertToFormat(QImage::Format_RGB32), 480, 640, 1.0);
}

class BackdropScaleTest : public ::testing::TestWithParam<double> {};

// Made at a larger scale, the picture is drawn anew: its edges are straight
// to one pixel of its own, not the design's steps made larger.
TEST_P(BackdropScaleTest, MadeLargerItKeepsItsEdgesSharpAndStraight)
{
    const double scale = GetParam();
    const QImage large = MakeBackdrop(scale);
    EXPECT_EQ(large.size(), QSize(static_cast<int>(std::ceil(640 * scale)), static_cast<int>(std::ceil(480 * scale))));
    EXPECT_EQ(large.colorCount(), 12);
    ExpectSharpStraightEdges(large.convertToFormat(QImage::Format_RGB32), large.height(), large.width(), scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, BackdropScaleTest, ::testing::Values(1.25, 1.5, 2.0, 3.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Percent" + std::to_string(static_cast<int>(std::lround(info.param * 100)));
                         });

struct PaintDevice {
    const char* name;
    double ratio;       // device pixels a unit
    int dotsPerMeter;   // the logical resolution
    double scale;       // device pixels a design pixel
};

// Painted on a device with more pixels to the unit, or more units to the
// inch, the picture is the one made for that scale, placed one image pixel
// to a device pixel; the button-face colour begins where it ends.
TEST(BackdropPaintTest, OnAScaledDeviceDrawsThePictureMadeForItsScale)
{
    const PaintDevice devices[] = {
        {"twice the pixels", 2.0, 3780, 2.0},
        {"one and a half the pixels", 1.5, 3780, 1.5},
        {"144 dots per inch", 1.0, 5669, 1.5},
    };
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(10, 200, 30));
    for (const PaintDevice& device : devices) {
        SCOPED_TRACE(device.name);
        QImage window(1300, 1000, QImage::Format_RGB32);
        window.fill(Qt::black);
        window.setDotsPerMeterX(device.dotsPerMeter);
        window.setDotsPerMeterY(device.dotsPerMeter);
        window.setDevicePixelRatio(device.ratio);
        Backdrop backdrop;
        QPainter painter(&window);
        backdrop.paint(painter, QRect(QPoint(0, 0), window.deviceIndependentSize().toSize()), palette);
        painter.end();

        const QImage expected = MakeBackdrop(device.scale);
        for (int y = 0; y < expected.height(); y += 7)
            for (int x = 0; x < expected.width(); x += 3)
                ASSERT_EQ(window.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
        EXPECT_EQ(window.pixel(expected.width(), 0), qRgb(10, 200, 30));
        EXPECT_EQ(window.pixel(0, expected.height()), qRgb(10, 200, 30));
        EXPECT_EQ(window.pixel(expected.width() - 1, expected.height() - 1), BackdropBlue);
    }
}

}  // namespace
}  // namespace tonehark::testing
