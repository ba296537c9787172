#pragma once

// Generated audio, at 11,025 Hz unless asked otherwise: DTMF key sequences
// with seeded random phases, and seeded white noise.

#include <cstddef>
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
    unsigned seed = 1;         // phases, noise and the random spreads below
    double sampleRate = SampleRate;
    // Each key sounds onMs plus up to this much more, and each pause lasts
    // offMs plus up to this much more (uniformly spread), as a sender that
    // is not exact about its timing.
    double onSpreadMs = 0;
    double offSpreadMs = 0;
    // Each key's two tones are up to this many dB louder or quieter than
    // lowDbfs and highDbfs (the same change for both tones).
    double levelSpreadDb = 0;
    double dcOffset = 0;       // added to every sample, as a share of full scale
    double humDbfs = -200;     // mains hum: its fundamental's level (-200: none)
    double humHz = 50;         // with its 3rd and 5th harmonics, 6 and 12 dB down
    // This many more samples of silence (with the noise, offset and hum)
    // before the first pause, so that the keys fall elsewhere in the blocks.
    std::size_t leadSamples = 0;
};

// The RMS level of white noise whose power equals `snrDb` below that of a
// key's two tones at the given sine peak levels. At 11,025 Hz the noise
// spreads over 0 to 5.5 kHz.
double NoiseDbfsForSnr(double lowDbfs, double highDbfs, double snrDb);

// Steady sine tones sounding together (a chord), each at `dbfs` (sine peak),
// for `ms` milliseconds, with seeded random phases.
std::vector<std::int16_t> GenerateChord(const std::vector<double>& frequencies, double dbfs, double ms,
                                        unsigned seed, double sampleRate = SampleRate);

// A key as it was sent: where its tones began and ended (seconds from the
// sound's first sample), their frequencies and their levels (sine peaks).
struct SentKey {
    char key = 0;
    double start = 0;
    double end = 0;
    double lowHz = 0, highHz = 0;
    double lowDbfs = 0, highDbfs = 0;
};

// Silence, then each key for onMs followed by offMs of silence; each key
// as sent into `sent`, where given.
std::vector<std::int16_t> GenerateDtmf(const std::string& keys, const DtmfOptions& options,
                                       std::vector<SentKey>* sent = nullptr);

// White noise (Gaussian) at the given RMS level.
std::vector<std::int16_t> GenerateNoise(double seconds, double rmsDbfs, unsigned seed);

// A random order of the sixteen keys.
std::string ShuffledKeys(unsigned seed);

}  // namespace tonehark
