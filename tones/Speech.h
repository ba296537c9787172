#pragma once

// Synthetic speech from espeak-ng, for measuring how the key detector holds
// up against voices: alone (no key may be heard) and under keys.

#include <chrono>
#include <string>
#include <vector>

namespace tonehark {

// How espeak-ng speaks.
struct Voice {
    std::string name = "en";  // its voice and variant, e.g. "en+f3", "de", "en+klatt"
    int pitch = 50;           // 0 to 99
    int speed = 175;          // words a minute
    int amplitude = 100;      // 0 to 200
};

struct SpeechSound {
    std::vector<float> samples;  // mono, full scale 1.0
    std::string error;           // one line saying why there is no speech; empty if there is
};

// `text` spoken by espeak-ng (run as a child process, for at most `timeout`),
// converted to `sampleRate`.
SpeechSound Speak(const std::string& text, const Voice& voice, double sampleRate,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A fixed sample of about seven seconds, at 11,025 Hz: always the same text
// in the same high-pitched voice (espeak-ng's en+klatt2 at pitch 99).
SpeechSound SpeechSample();

// The first line of `espeak-ng --version`, or the error when it does not run.
std::string SpeechSynthesizerVersion();

// The factor that brings `speech` to `belowDb` below the power of a key's
// two tones at the given sine peak levels (dB below full scale 1.0). The
// speech's power is taken over its sounding parts (blocks of 256 samples
// above -60 dBFS), so its pauses do not count.
double SpeechGain(const std::vector<float>& speech, double lowDbfs, double highDbfs, double belowDb);

}  // namespace tonehark
