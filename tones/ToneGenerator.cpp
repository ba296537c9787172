#include "tones/ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace tonehark {

namespace {

constexpr double FullScale = 32767.0;

double Amplitude(double dbfs)
{
    return FullScale * std::pow(10.0, dbfs / 20.0);
}

std::int16_t Clip(double v)
{
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

}  // namespace

std::pair<double, double> KeyFrequencies(char key)
{
    static const std::string keypad = "123A456B789C*0#D";
    static const double low[4] = {697, 770, 852, 941};
    static const double high[4] = {1209, 1336, 1477, 1633};
    const auto at = keypad.find(key);
    if (at == std::string::npos) {
        throw std::invalid_argument(std::string("not a DTMF key: ") + key);
    }
    return {low[at / 4], high[at % 4]};
}

std::vector<std::int16_t> GenerateDtmf(const std::string& keys, const DtmfOptions& options)
{
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    std::normal_distribution<double> noise(0.0, Amplitude(options.noiseDbfs));
    const bool noisy = options.noiseDbfs > -199;
    const double rate = options.sampleRate;
    const auto on = static_cast<std::size_t>(std::lround(options.onMs * rate / 1000));
    const auto off = static_cast<std::size_t>(std::lround(options.offMs * rate / 1000));

    std::vector<double> signal(off + keys.size() * (on + off), 0.0);
    std::size_t at = off;
    for (char key : keys) {
        const auto [fl, fh] = KeyFrequencies(key);
        const double wl = 2 * std::numbers::pi * fl * (1 + options.frequencyError) / rate;
        const double wh = 2 * std::numbers::pi * fh * (1 + options.frequencyError) / rate;
        const double pl = phase(rng);
        const double ph = phase(rng);
        const double al = Amplitude(options.lowDbfs);
        const double ah = Amplitude(options.highDbfs);
        for (std::size_t n = 0; n < on; ++n) {
            signal[at + n] = al * std::sin(wl * n + pl) + ah * std::sin(wh * n + ph);
        }
        at += on + off;
    }
    std::vector<std::int16_t> out(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n) {
        out[n] = Clip(signal[n] + (noisy ? noise(rng) : 0.0));
    }
    return out;
}

std::vector<std::int16_t> GenerateNoise(double seconds, double rmsDbfs, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, Amplitude(rmsDbfs));
    std::vector<std::int16_t> out(static_cast<std::size_t>(std::lround(seconds * SampleRate)));
    for (auto& s : out) {
        s = Clip(noise(rng));
    }
    return out;
}

std::string ShuffledKeys(unsigned seed)
{
    std::string keys = "0123456789*#ABCD";
    std::mt19937 rng(seed);
    std::shuffle(keys.begin(), keys.end(), rng);
    return keys;
}

}  // namespace tonehark
