#include "bench/ToolkitFloor.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tonehark::bench {

namespace {

// One block of 512 samples at 11,025 Hz.
constexpr std::chrono::nanoseconds BlockPeriod(512LL * 1'000'000'000 / 11'025);
constexpr int Pictures = 8;
constexpr int BarCount = 255;

}  // namespace

class FloorWindow::Area : public QWidget {
public:
    explicit Area(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    long paints = 0;
    long next = 0;  // the picture that the next paint shows

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
        if (Made.empty() || Made.front().size() != pixels)
            make(pixels, ratio);
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), Made[static_cast<std::size_t>(next % Pictures)]);
        ++paints;
    }

private:
    // Bars one unit wide in orange on pale yellow, of heights that change
    // from picture to picture.
    void make(QSize pixels, qreal ratio)
    {
        Made.clear();
        unsigned seed = 1;
        for (int picture = 0; picture < Pictures; ++picture) {
            QImage image(pixels, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(255, 255, 192));
            QPainter painter(&image);
            for (int bar = 1; bar <= BarCount; ++bar) {
                seed = seed * 1'103'515'245u + 12'345u;
                const int barHeight = static_cast<int>((seed >> 16) % static_cast<unsigned>(height() + 1));
                painter.fillRect(QRect(bar, height() - barHeight, 1, barHeight), QColor(255, 128, 0));
            }
            painter.end();
            Made.push_back(image);
        }
    }

    std::vector<QImage> Made;
};

FloorWindow::FloorWindow(QSize windowSize, QRect area)
    : Bars(new Area(this))
{
    resize(windowSize);
    Bars->setGeometry(area);
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, [this] { tick(); });
}

void FloorWindow::start()
{
    Clock.start();
    Ticks = 0;
    tick();
}

long FloorWindow::paints() const
{
    return Bars->paints;
}

// A new picture once a block, on the blocks' own schedule rather than a
// whole number of milliseconds apart.
void FloorWindow::tick()
{
    Bars->next = Ticks;
    Bars->update();
    ++Ticks;
    const auto due = BlockPeriod * Ticks - std::chrono::nanoseconds(Clock.nsecsElapsed());
    Timer.start(std::chrono::ceil<std::chrono::milliseconds>(std::max(due, std::chrono::nanoseconds(0))));
}

}  // namespace tonehark::bench
