#pragma once

// Measures the bands' edges in a picture of the backdrop, as a screen shows
// it: along each row, where each band gives way to the next colour.

#include "ui/Backdrop.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tonehark::testing {

// 0 for the blue, 1 + b for band b (from the left), nothing for any other
// colour.
inline std::optional<int> BandOf(QRgb colour)
{
    const QRgb opaque = colour | 0xff000000u;
    if (opaque == BackdropBlue)
        return 0;
    for (std::size_t band = 0; band < BackdropBands.size(); ++band) {
        if (opaque == BackdropBands[band].colour)
            return static_cast<int>(band) + 1;
    }
    return std::nullopt;
}

// Checks rows 0 to rows - 1 of `shown` (in its own pixels) from column 0 up
// to `width`: each row holds only the backdrop's colours, each band in one
// run, lighter to darker from the left, ending in the blue; and every band's
// right edge, where it is not cut by the picture's left edge, runs straight
// down at 0.475 pixel to the left a row: on each row within one pixel of the
// straight line that fits it best. `scale` is the number of pixels of
// `shown` to a pixel of the 640 x 480 design; the edges must lie where the
// design has them, within one design pixel.
inline void ExpectSharpStraightEdges(const QImage& shown, int rows, int width, double scale)
{
    constexpr double Slope = 0.475;
    const int bands = static_cast<int>(BackdropBands.size());
    // edges[b][y]: the first column after band b in row y, -1 where the band
    // does not show.
    std::vector<std::vector<int>> edges(bands, std::vector<int>(rows, -1));
    for (int y = 0; y < rows; ++y) {
        int previous = 99;
        for (int x = 0; x < width; ++x) {
            const std::optional<int> band = BandOf(shown.pixel(x, y));
            ASSERT_TRUE(band.has_value()) << "a colour that is none of the backdrop's at " << x << ", " << y;
            if (*band == previous)
                continue;
            // From band to band the colours only get darker: band numbers
            // rise, and the blue comes last.
            ASSERT_TRUE(previous == 99 || (previous > 0 && (*band > previous || *band == 0)))
                << "band " << *band << " after band " << previous << " at " << x << ", " << y;
            if (previous != 99)
                edges[previous - 1][y] = x;
            previous = *band;
        }
        ASSERT_EQ(previous, 0) << "row " << y << " does not end in the blue";
    }

    int edgesChecked = 0;
    for (int band = 0; band < bands; ++band) {
        std::vector<int> rowsShown;
        for (int y = 0; y < rows; ++y) {
            if (edges[band][y] > 0)
                rowsShown.push_back(y);
        }
        if (rowsShown.size() < 8)
            continue;
        ++edgesChecked;
        // The line x = c - 0.475 y that fits best, through pixel centres.
        double sum = 0;
        for (int y : rowsShown)
            sum += edges[band][y] + Slope * (y + 0.5);
        const double c = sum / rowsShown.size();
        for (int y : rowsShown) {
            const double line = c - Slope * (y + 0.5);
            EXPECT_LE(std::abs(edges[band][y] - line), 1.0)
                << "band " << band << " row " << y << ": edge at " << edges[band][y] << ", line at " << line;
        }
        // In design pixels, at the top the edge lies right of the band's last
        // pixel in the top row.
        EXPECT_NEAR(c / scale, BackdropBands[band].lastPixelInTopRow + 1, 1.0) << "band " << band;
    }
    EXPECT_GE(edgesChecked, 1);
}

}  // namespace tonehark::testing
