#include "analysis/SpectrumBars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tonehark {
namespace {

// Keeps every drawing call, in order.
class RecordingSurface : public DrawingSurface {
public:
    struct Line {
        float x0, y0, x1, y1;
    };
    void clear() override
    {
        ++clears;
        lines.clear();
    }
    void moveTo(float x, float y) override
    {
        curX = x;
        curY = y;
    }
    void lineTo(float x, float y) override
    {
        lines.push_back({curX, curY, x, y});
        curX = x;
        curY = y;
    }

    int clears = 0;
    std::vector<Line> lines;

private:
    float curX = 0;
    float curY = 0;
};

class SpectrumBarsTest : public ::testing::Test {
protected:
    void Draw(std::int32_t baseLine = 81) { DrawBars(out, baseLine, 100, surface); }
    float Height(int bar) const { return surface.lines.at(bar - 1).y0 - surface.lines.at(bar - 1).y1; }

    Spectrum out{};
    RecordingSurface surface;
};

TEST_F(SpectrumBarsTest, ClearsThenDraws255VerticalBarsFromTheBaseLine)
{
    for (int k = 0; k < FftLength; ++k) out[k] = static_cast<float>((k * 7919) % 40000 - 20000);
    surface.lineTo(5, 5);  // a stale frame
    Draw(81);
    EXPECT_EQ(surface.clears, 1);
    ASSERT_EQ(surface.lines.size(), 255u);
    for (int bar = 1; bar <= 255; ++bar) {
        const auto& line = surface.lines[bar - 1];
        const double a = std::sqrt(std::abs(std::lround(out[2 * bar]) / 100));
        const double b = std::sqrt(std::abs(std::lround(out[2 * bar + 1]) / 100));
        EXPECT_EQ(line.x0, bar);
        EXPECT_EQ(line.x1, bar);
        EXPECT_EQ(line.y0, 81.0f);
        EXPECT_EQ(line.y1, static_cast<float>(81 - (a + b))) << "bar " << bar;
    }
}

struct HalfCase {
    float bin;
    double half;  // the height this bin adds to its bar
};

void PrintTo(const HalfCase& c, std::ostream* os)
{
    *os << "bin " << c.bin;
}

class HalfBarTest : public SpectrumBarsTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(HalfBarTest, RoundsTiesToEvenThenDividesTruncating)
{
    out[20] = GetParam().bin;  // bar 10, first half
    out[31] = GetParam().bin;  // bar 15, second half
    Draw();
    const float top = static_cast<float>(81 - GetParam().half);
    EXPECT_EQ(surface.lines.at(9).y1, top) << "bin value " << GetParam().bin;
    EXPECT_EQ(surface.lines.at(14).y1, top) << "bin value " << GetParam().bin;
}

INSTANTIATE_TEST_SUITE_P(Values, HalfBarTest,
                         ::testing::Values(HalfCase{-150, 1}, HalfCase{150, 1}, HalfCase{99.49f, 0},
                                           HalfCase{99.5f, 1}, HalfCase{199.5f, std::sqrt(2.0)},
                                           HalfCase{250.5f, std::sqrt(2.0)}, HalfCase{199, 1},
                                           HalfCase{-199, 1}, HalfCase{10000, 10}));

TEST_F(SpectrumBarsTest, BinsOutsideTwoTo511DrawNothing)
{
    out.fill(0);
    out[0] = out[1] = 1e6f;
    for (int k = 512; k < FftLength; ++k) out[k] = 1e6f;
    Draw();
    ASSERT_EQ(surface.lines.size(), 255u);
    for (int bar = 1; bar <= 255; ++bar) EXPECT_EQ(Height(bar), 0.0f) << "bar " << bar;
}

TEST_F(SpectrumBarsTest, TallBarsReachAboveTheTopUnscaled)
{
    out[2] = out[3] = 16777216;  // sqrt(167772) twice: about 819 pixels
    Draw(81);
    EXPECT_EQ(surface.lines[0].y1, static_cast<float>(81 - 2 * std::sqrt(167772.0)));
    EXPECT_LT(surface.lines[0].y1, 0.0f);
}

}  // namespace
}  // namespace tonehark
