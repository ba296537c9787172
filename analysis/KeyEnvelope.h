#pragma once

#include <complex>
#include <cstdint>

namespace tonehark {

// Follows the two tones of one key in short stretches of the input, so that
// the pause between two presses of that key is found even when it is much
// shorter than a key window: a window of 46 ms never fits into a pause of
// 20 ms, but stretches of 6 ms do.
//
// Every 32 samples it measures each tone's energy over the last 64 samples.
// A pause begins when the two tones together fall more than 15 dB below the
// strongest they were during the press, three measures in a row; the press
// is over, and a new one has begun, when afterwards each tone comes back to
// within 6 dB of its strongest. In heavy noise the noise alone stays within
// 15 dB of the tones, no pause is seen, and the key windows alone decide.
class KeyEnvelope {
public:
    static constexpr int StepSamples = 32;
    static constexpr int SpanSteps = 2;  // a measure spans 64 samples
    static constexpr int QuietSteps = 3;

    // Begins to follow the tones at `lowHz` and `highHz` from stream sample
    // `at` on, where the `count` samples at `heard` end: the samples in which
    // the key was heard. A pause in them may have ended the press already; a
    // pause that they end began the press.
    void follow(int row, double lowHz, double highHz, int sampleRate, std::int64_t at, const std::int16_t* heard,
                int count);
    void stop() { Row = -1; }
    int row() const { return Row; }

    // Takes the next samples of the stream. Returns true when the key has
    // come back after a pause; pauseStart() then tells where it began.
    bool feed(const std::int16_t* samples, int count);
    // Whether the key's tones sounded in the last measure: together within
    // 6 dB of the strongest they were in the press, and no pause begun.
    bool sounding() const;
    std::int64_t pauseStart() const { return PauseStart; }

private:
    struct Tone {
        std::complex<double> phasor;  // e^(-i w n) at the next sample n
        std::complex<double> step;    // e^(-i w)
        std::complex<double> sum;     // over the step in hand
        std::complex<double> previous;  // over the step before
        double strongest = 0;
        double energy = 0;  // of the last measure
    };
    void startTone(Tone& tone, double hz, int sampleRate, std::int64_t at);
    bool take(const std::int16_t* samples, int count);
    bool measure();

    int Row = -1;
    Tone Low;
    Tone High;
    int Filled = 0;    // samples in the step in hand
    int Measured = 0;  // steps since following began
    int Quiet = 0;     // quiet measures in a row
    bool Paused = false;
    std::int64_t Position = 0;  // the next sample's place in the stream
    std::int64_t PauseStart = 0;
};

}  // namespace tonehark
