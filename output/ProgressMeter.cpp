#include "output/ProgressMeter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tonehark {

ProgressMeter::ProgressMeter(std::ostream* terminal, Clock clock)
    : Terminal(terminal),
      Now(std::move(clock))
{
}

void ProgressMeter::start(const std::string& name)
{
    clear();
    Name = name;
    Started = Now();
    Shown = Started - Interval;
}

void ProgressMeter::update(const DecodeProgress& progress)
{
    if (Terminal == nullptr || Held) {
        return;
    }
    const auto now = Now();
    if (now - Started < Delay || now - Shown < Interval) {
        return;
    }
    Shown = now;

    char amount[64];
    if (progress.frames && *progress.frames > 0) {
        const double share = 100.0 * static_cast<double>(progress.framesRead) / static_cast<double>(*progress.frames);
        std::snprintf(amount, sizeof amount, "%d%%", static_cast<int>(std::min(share, 100.0)));
    } else {
        const double seconds = static_cast<double>(progress.framesRead) / std::max(progress.sampleRate, 1);
        std::snprintf(amount, sizeof amount, "%.0f s", seconds);
    }
    const std::string line = Name + ": " + amount;
    // A shorter line leaves the end of the longer one; blank it.
    *Terminal << '\r' << line << std::string(Width > line.size() ? Width - line.size() : 0, ' ') << std::flush;
    Width = std::max(Width, line.size());
}

void ProgressMeter::clear()
{
    if (Terminal == nullptr || Width == 0) {
        return;
    }
    *Terminal << '\r' << std::string(Width, ' ') << '\r' << std::flush;
    Width = 0;
}

}  // namespace tonehark
