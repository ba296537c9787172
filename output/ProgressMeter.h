#pragma once

#include "recordings/FileDecoder.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace tonehark {

// Shows on a terminal how far the decoding of a long recording has come, as
// one line that is written over again: "name: 42%" (or the seconds read so
// far when the length is not known). It shows nothing for the first half
// second of a recording, and then changes at most four times a second. With
// no terminal it shows nothing at all.
class ProgressMeter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `terminal` is null when standard error is not a terminal.
    explicit ProgressMeter(std::ostream* terminal, Clock clock = std::chrono::steady_clock::now);

    // A new recording begins; its name is given as it is to be shown,
    // escaped (Printable).
    void start(const std::string& name);
    void update(const DecodeProgress& progress);
    // Takes the line away again, before anything else is written.
    void clear();
    // While held, nothing is shown: another line is being written on the
    // terminal.
    void hold(bool held) { Held = held; }

    static constexpr std::chrono::milliseconds Delay{500};
    static constexpr std::chrono::milliseconds Interval{250};

private:
    std::ostream* Terminal;
    Clock Now;
    std::string Name;
    std::chrono::steady_clock::time_point Started;
    std::chrono::steady_clock::time_point Shown;
    std::size_t Width = 0;  // of the line on show; 0 when there is none
    bool Held = false;
};

}  // namespace tonehark
