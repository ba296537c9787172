#pragma once

#include <chrono>
#include <functional>

namespace tonehark {

// Paces the reading of an input so that it is taken no faster than its
// real-time rate: an input that delivers faster (ALSA's null and file
// plugins do) is then read at the rate of a real one instead of taking a
// whole core. A credit of frames that may be read grows with the time that
// passes, at the format's rate with a small margin (the clocks of devices
// differ a little), and holds at most a device buffer's worth, the most a
// real device can have ready at once.
class CapturePacer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How much faster than the format's rate the input may be taken in the
    // long run.
    static constexpr double Margin = 1.05;

    explicit CapturePacer(double framesPerSecond, Clock clock = std::chrono::steady_clock::now);

    // Capture starts anew with a device buffer of `bufferFrames`: a whole
    // buffer's worth may be read at once.
    void restart(double bufferFrames);
    // Adds the credit that the time since the last refill brought, and
    // returns the credit.
    double refill();
    double credit() const { return Credit; }
    void spend(double frames) { Credit -= frames; }
    // Milliseconds, rounded up, until the credit will have grown to `frames`.
    int restMs(double frames) const;

private:
    double Rate;
    Clock Now;
    double Capacity = 0;
    double Credit = 0;
    std::chrono::steady_clock::time_point Refilled;
};

}  // namespace tonehark
