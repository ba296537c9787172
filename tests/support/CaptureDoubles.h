#pragma once

// In-memory stand-ins for what the main window lends the capture loop: the
// device list, the spectrum picture and the message boxes. The decoded text is
// a StringText (StringText.h).

#include "analysis/DrawingSurface.h"
#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "capture/UserMessages.h"
#include "commandline/DeviceNames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonehark::testing {

// The device list as the window would hold it, and what the user may do to it.
class ListDeviceBox : public DeviceNames {
public:
    void clear() override
    {
        DeviceNames::clear();
        ++clears;
    }
    // The user types into the text field: no entry counts as selected.
    void typeText() { selected.reset(); }
    // Selects the first entry called `name`; false when there is none.
    bool selectNamed(const std::string& name)
    {
        const auto position = find(name);
        if (position) {
            select(*position);
        }
        return position.has_value();
    }

    int clears = 0;
};

// A picture of pixels in memory; lines are drawn one pixel wide.
class MemorySurface : public DrawingSurface {
public:
    MemorySurface(int width = 640, int height = 81)
        : Width(width),
          Height(height),
          Pixels(static_cast<std::size_t>(width * height), 0)
    {
    }

    void clear() override
    {
        std::fill(Pixels.begin(), Pixels.end(), 0);
        ++clears;
    }
    void moveTo(float x, float y) override
    {
        X = x;
        Y = y;
    }
    void lineTo(float x, float y) override
    {
        if (x == X) {
            // The bars are vertical: fill the column directly.
            const int px = static_cast<int>(std::lround(x));
            const int top = std::max(0, static_cast<int>(std::lround(std::min(y, Y))));
            const int bottom = std::min(Height - 1, static_cast<int>(std::lround(std::max(y, Y))));
            for (int py = top; px >= 0 && px < Width && py <= bottom; ++py) {
                Pixels[static_cast<std::size_t>(py * Width + px)] = 1;
            }
        } else {
            const int steps = static_cast<int>(std::max(std::fabs(x - X), std::fabs(y - Y))) + 1;
            for (int i = 0; i <= steps; ++i) {
                plot(X + (x - X) * i / steps, Y + (y - Y) * i / steps);
            }
        }
        X = x;
        Y = y;
        ++lines;
    }

    int pixelsSet() const { return static_cast<int>(std::count(Pixels.begin(), Pixels.end(), 1)); }

    int clears = 0;
    int lines = 0;

private:
    void plot(float x, float y)
    {
        const int px = static_cast<int>(std::lround(x));
        const int py = static_cast<int>(std::lround(y));
        if (px >= 0 && px < Width && py >= 0 && py < Height) {
            Pixels[static_cast<std::size_t>(py * Width + px)] = 1;
        }
    }

    int Width;
    int Height;
    std::vector<std::uint8_t> Pixels;
    float X = 0;
    float Y = 0;
};

// What the main window does to the loop on loading, for a picture 81 pixels
// high (MemorySurface's default): the bars' base line and scale, and the
// transform's bit-reversal table.
inline void PrepareForCapture(CaptureLoop& loop)
{
    loop.BaseLine = 81;
    loop.BarScale = 100;
    loop.audioFFT().BuildReverseTable();
}

class RecordedMessages : public UserMessages {
public:
    struct Message {
        std::string text;
        std::string title;
        MessageIcon icon;
        bool operator==(const Message&) const = default;
    };

    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override
    {
        shown.push_back({text, title, icon});
        if (onShow) {
            onShow();
        }
    }

    std::vector<Message> shown;
    std::function<void()> onShow;  // runs while the box is "open"
};

}  // namespace tonehark::testing
