#include "output/KeySequence.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

KeySequence::KeySequence(std::chrono::duration<double> gap, bool live)
    : Gap(std::llround(gap.count() * CaptureRate)),
      Live(live)
{
}

bool KeySequence::appended(std::int64_t at)
{
    const bool after = Open && Sounding == 0 && at - LastEnd >= Gap;
    if (!Open || after) {
        Open = true;
        LastEnd = at;
    }
    ++Sounding;
    LastEnd = std::max(LastEnd, at);
    return after;
}

void KeySequence::released(std::int64_t at)
{
    Sounding = std::max(Sounding - 1, 0);
    LastEnd = std::max(LastEnd, at);
}

void KeySequence::analysed(std::int64_t analysed, Clock::time_point now)
{
    if (analysed > Analysed || !AnalysedAt) {
        Analysed = std::max(Analysed, analysed);
        AnalysedAt = now;
    }
}

bool KeySequence::over(Clock::time_point now)
{
    if (!Open || Sounding > 0 || !AnalysedAt) {
        return false;
    }
    std::int64_t silence = Analysed - LastEnd;
    if (Live && now > *AnalysedAt) {
        const std::chrono::duration<double> waited = now - *AnalysedAt;
        silence += static_cast<std::int64_t>(waited.count() * CaptureRate);
    }
    if (silence < Gap + MostKeyDelay) {
        return false;
    }
    Open = false;
    return true;
}

void KeySequence::close()
{
    Open = false;
    Sounding = 0;
}

}  // namespace tonehark
