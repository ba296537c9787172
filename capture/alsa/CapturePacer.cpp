#include "capture/alsa/CapturePacer.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

CapturePacer::CapturePacer(double framesPerSecond, Clock clock) : Rate(framesPerSecond), Now(std::move(clock)) {}

void CapturePacer::restart(double bufferFrames)
{
    Capacity = bufferFrames;
    Credit = bufferFrames;
    Refilled = Now();
}

double CapturePacer::refill()
{
    const auto now = Now();
    const double seconds = std::chrono::duration<double>(now - Refilled).count();
    Refilled = now;
    Credit = std::min(Credit + seconds * Margin * Rate, Capacity);
    return Credit;
}

int CapturePacer::restMs(double frames) const
{
    if (Credit >= frames) {
        return 0;
    }
    const double seconds = (frames - Credit) / (Margin * Rate);
    return static_cast<int>(std::ceil(seconds * 1000));
}

}  // namespace tonehark
