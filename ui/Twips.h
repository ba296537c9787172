#pragma once

#include <QRect>

class QPaintDevice;

namespace tonehark {

// The windows keep their places and sizes in twips (1/1440 inch) and turn
// them into pixels with the screen's logical resolution: 15 twips a pixel at
// 96 dots per inch.
inline constexpr int TwipsPerInch = 1440;

// The nearest pixel to a length in twips at the given dots per inch.
int TwipsToPixels(int twips, double dotsPerInch);

// A rectangle given as left, top, width and height in twips, in pixels of the
// given device (each value converted on its own).
QRect TwipsRect(const QPaintDevice& device, int left, int top, int width, int height);

// A length in twips along x or y, in pixels of the given device.
int TwipsToPixelsX(const QPaintDevice& device, int twips);
int TwipsToPixelsY(const QPaintDevice& device, int twips);

}  // namespace tonehark
