/*
 * Checks `TwipsToPixels` against layout sizes at 96, 120, 144 and 192 dpi, and `TwipsRect` against
 * images whose resolution is set in dots per metre.
 */
#include "ui/Twips.h"

#include <QImage>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tonehark::testing {
namespace {

struct TwipsCase {
    int twips;
    double dpi;
    int pixels;
};

void PrintTo(const TwipsCase& c, std::ostream* out)
{
    *out << c.twips << " twips at " << c.dpi << " dpi";
}

class TwipsToPixelsTest : public ::testing::TestWithParam<TwipsCase> {};

TEST_P(TwipsToPixelsTest, GivesTheNearestPixel)
{
    EXPECT_EQ(TwipsToPixels(GetParam().twips, GetParam().dpi), GetParam().pixels);
}

// An inch is 1440 twips, so 1215 twips at 96 dpi is 81 pixels. Seven twips is 0.47 pixel and gives
// 0, while 8 twips is 0.53 and gives 1, which tests rounding to the nearest.
INSTANTIATE_TEST_SUITE_P(Layouts, TwipsToPixelsTest,
                         ::testing::Values(TwipsCase{6885, 96, 459}, TwipsCase{5385, 96, 359},
                                           TwipsCase{1215, 96, 81}, TwipsCase{3825, 96, 255},
                                           TwipsCase{5654, 96, 377}, TwipsCase{7, 96, 0},
                                           TwipsCase{8, 96, 1}, TwipsCase{1215, 120, 101},
                                           TwipsCase{1215, 192, 162}, TwipsCase{1440, 144, 144}),
                         [](const ::testing::TestParamInfo<TwipsCase>& info) {
                             // The names read like "1215TwipsAt120Dpi". Each dpi here is a whole
                             // number, so the truncation loses nothing and the names stay
                             // distinct.
                             return std::to_string(info.param.twips) + "TwipsAt" +
                                    std::to_string(static_cast<int>(info.param.dpi)) + "Dpi";
                         });

TEST(TwipsRectTest, ConvertsEachValueWithTheDevicesResolution)
{
    QImage at96(1, 1, QImage::Format_RGB32);
    at96.setDotsPerMeterX(3780);  // 96.012 dpi
    at96.setDotsPerMeterY(3780);
    // At 96 dpi, 1440 twips is 96 pixels and 1920 twips is 128.
    EXPECT_EQ(TwipsRect(at96, 1440, 1920, 3825, 1215), QRect(96, 128, 255, 81));

    QImage at144(1, 1, QImage::Format_RGB32);
    at144.setDotsPerMeterX(5669);  // 143.99 dpi
    at144.setDotsPerMeterY(5669);
    // These are the figures for exactly 144 dpi: 3825 twips gives 382.5, taken as 383, and 1215
    // gives 121.5, taken as 122.
    EXPECT_EQ(TwipsRect(at144, 1440, 1920, 3825, 1215), QRect(144, 192, 383, 122));
}

}  // namespace
}  // namespace tonehark::testing
