#pragma once

// Generated audio, at 11,025 Hz unless asked otherwise: DTMF key sequences
// with seeded random phases, and seeded white noise.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonehark {

inline constexpr double SampleRate = 11025.0;

// The nominal low and high frequency of a key ("0"-"9", "*", "#", "A"-"D").
std::pair<double, double> KeyFrequencies(char key);

struct DtmfOptions {
    double onMs = 100;         // each key sounds this long
    double offMs = 100;        // then this much silence (also before the first key)
    double lowDbfs = -12;      // level of the low tone, dB below full scale (sine peak)
    double highDbfs = -12;     // level of the high tone
    double noiseDbfs = -200;   // RMS level of added white noise; -200: none
    double frequencyError = 0; // relative error of both tones, e.g. 0.01 for 1 %
    unsigned seed = 1;         // phases and noise
    double sampleRate = SampleRate;
};

// Silence, then each key for onMs followed by offMs of silence.
std::vector<std::int16_t> GenerateDtmf(const std::string& keys, const DtmfOptions& options);

// White noise (Gaussian) at the given RMS level.
std::vector<std::int16_t> GenerateNoise(double seconds, double rmsDbfs, unsigned seed);

// A random order of the sixteen keys.
std::string ShuffledKeys(unsigned seed);

}  // namespace tonehark
