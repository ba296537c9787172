#pragma once

// Key sequences built press by press, so that the interference of a line or
// a radio can be laid where each press lies (a dropout inside a tone, a
// burst over it), and the filters and clipping that such interference needs.

#include <cstddef>
#include <string>
#include <vector>

namespace tonehark::bench {

// How a sender times and levels its keys.
struct Sending {
    double onMs = 60;
    double onSpreadMs = 40;  // each tone onMs plus up to this much more
    double offMs = 60;
    double offSpreadMs = 40;
    double lowDbfs = -12;    // sine peak of the low tone
    double highDbfs = -10;
    double levelSpreadDb = 0;  // both tones of a key up to this much up or down
};

// Where one press lies, in samples of its track.
struct PressPlace {
    std::size_t start = 0;
    std::size_t length = 0;
    double lowAmplitude = 0;   // full scale 1.0
    double highAmplitude = 0;
};

struct KeyTrack {
    std::vector<float> samples;  // full scale 1.0, unclipped
    std::vector<PressPlace> presses;
    double rate = 8000;
};

// The keys at `rate`, each with random phases, after `leadSamples` of
// silence and a pause; a pause's worth of silence at the end as well.
KeyTrack BuildTrack(const std::string& keys, const Sending& sending, unsigned seed, double rate,
                    std::size_t leadSamples);

// Samples per millisecond count at a rate.
std::size_t Samples(double ms, double rate);

// Gaussian white noise of the given RMS level (dB below full scale 1.0).
std::vector<float> WhiteNoise(std::size_t count, double rmsDbfs, unsigned seed);

// The samples through a Butterworth filter of order 4 (two biquads).
void HighPass(std::vector<float>& samples, double hz, double rate);
void LowPass(std::vector<float>& samples, double hz, double rate);

// Scales `samples` so that their mean power is `power` (full scale 1.0).
void ScaleToPower(std::vector<float>& samples, double power);

// Adds `other` to `samples`, as far as both reach.
void Mix(std::vector<float>& samples, const std::vector<float>& other);

// Every sample kept within +-limit.
void Clip(std::vector<float>& samples, double limit);

// The mean power of a sine of peak `dbfs`.
double SinePower(double dbfs);

}  // namespace tonehark::bench
