#include "ui/Twips.h"

#include <QPaintDevice>

#include <cmath>

namespace tonehark {

int TwipsToPixels(int twips, double dotsPerInch)
{
    return static_cast<int>(std::lround(twips * dotsPerInch / TwipsPerInch));
}

int TwipsToPixelsX(const QPaintDevice& device, int twips)
{
    return TwipsToPixels(twips, device.logicalDpiX());
}

int TwipsToPixelsY(const QPaintDevice& device, int twips)
{
    return TwipsToPixels(twips, device.logicalDpiY());
}

QRect TwipsRect(const QPaintDevice& device, int left, int top, int width, int height)
{
    return QRect(TwipsToPixelsX(device, left), TwipsToPixelsY(device, top),
                 TwipsToPixelsX(device, width), TwipsToPixelsY(device, height));
}

}  // namespace tonehark
