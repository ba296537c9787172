#include "analysis/KeyEnvelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonehark {

namespace {

// The two tones together this far below their strongest: a pause (15 dB).
const double PauseLevel = std::pow(10.0, -1.5);
// Each tone back within this of its strongest: the key sounds again (6 dB).
const double BackLevel = std::pow(10.0, -0.6);

}  // namespace

void KeyEnvelope::startTone(Tone& tone, double hz, int sampleRate, std::int64_t at)
{
    const double w = 2 * std::numbers::pi * hz / sampleRate;
    tone.step = std::polar(1.0, -w);
    tone.phasor = std::polar(1.0, -std::fmod(w * static_cast<double>(at), 2 * std::numbers::pi));
    tone.sum = tone.previous = 0;
    tone.strongest = tone.energy = 0;
}

void KeyEnvelope::follow(int row, double lowHz, double highHz, int sampleRate, std::int64_t at,
                         const std::int16_t* heard, int count)
{
    Row = row;
    startTone(Low, lowHz, sampleRate, at - count);
    startTone(High, highHz, sampleRate, at - count);
    Filled = Measured = Quiet = 0;
    Paused = false;
    Position = at - count;
    take(heard, count);
}

bool KeyEnvelope::feed(const std::int16_t* samples, int count)
{
    return Row >= 0 && take(samples, count);
}

bool KeyEnvelope::take(const std::int16_t* samples, int count)
{
    bool back = false;
    for (int i = 0; i < count; ++i) {
        const double x = samples[i];
        Low.sum += x * Low.phasor;
        High.sum += x * High.phasor;
        Low.phasor *= Low.step;
        High.phasor *= High.step;
        ++Position;
        if (++Filled == StepSamples) {
            Filled = 0;
            back = measure() || back;
        }
    }
    return back;
}

bool KeyEnvelope::sounding() const
{
    return Row >= 0 && !Paused && Measured >= SpanSteps &&
           Low.energy + High.energy >= BackLevel * (Low.strongest + High.strongest);
}

bool KeyEnvelope::measure()
{
    for (Tone* tone : {&Low, &High}) {
        tone->energy = std::norm(tone->sum + tone->previous);
        tone->previous = tone->sum;
        tone->sum = 0;
        // The oscillator drifts off the unit circle by a rounding a sample.
        tone->phasor /= std::abs(tone->phasor);
    }
    if (++Measured < SpanSteps) {
        return false;
    }
    if (!Paused) {
        Low.strongest = std::max(Low.strongest, Low.energy);
        High.strongest = std::max(High.strongest, High.energy);
        const bool quiet = Low.energy + High.energy < PauseLevel * (Low.strongest + High.strongest);
        Quiet = quiet ? Quiet + 1 : 0;
        if (Quiet == QuietSteps) {
            Paused = true;
            PauseStart = Position - (QuietSteps - 1 + SpanSteps) * StepSamples;
        }
        return false;
    }
    if (Low.energy >= BackLevel * Low.strongest && High.energy >= BackLevel * High.strongest) {
        // A new press: its strength is measured afresh.
        Paused = false;
        Quiet = 0;
        Low.strongest = Low.energy;
        High.strongest = High.energy;
        return true;
    }
    return false;
}

}  // namespace tonehark
