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

std::vector<std::int16_t> GenerateDtmf(const std::string& keys, const DtmfOptions& options, std::vector<SentKey>* sent)
{
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, Amplitude(options.noiseDbfs));
    const bool noisy = options.noiseDbfs > -199;
    const double rate = options.sampleRate;
    const auto samples = [rate](double ms) { return static_cast<std::size_t>(std::lround(ms * rate / 1000)); };
    // Drawn only where a spread is asked for, so that the sound of the
    // options without spreads stays what it has always been for a seed.
    const auto spread = [&](double width) { return width > 0 ? width * unit(rng) : 0.0; };

    std::vector<double> signal(options.leadSamples + samples(options.offMs + spread(options.offSpreadMs)), 0.0);
    for (char key : keys) {
        const auto [fl, fh] = KeyFrequencies(key);
        const double wl = 2 * std::numbers::pi * fl * (1 + options.frequencyError) / rate;
        const double wh = 2 * std::numbers::pi * fh * (1 + options.frequencyError) / rate;
        const double pl = phase(rng);
        const double ph = phase(rng);
        const double level = options.levelSpreadDb > 0 ? options.levelSpreadDb * (2 * unit(rng) - 1) : 0.0;
        const double al = Amplitude(options.lowDbfs + level);
        const double ah = Amplitude(options.highDbfs + level);
        const std::size_t on = samples(options.onMs + spread(options.onSpreadMs));
        const std::size_t off = samples(options.offMs + spread(options.offSpreadMs));
        const std::size_t at = signal.size();
        signal.resize(at + on + off, 0.0);
        for (std::size_t n = 0; n < on; ++n) {
            signal[at + n] = al * std::sin(wl * n + pl) + ah * std::sin(wh * n + ph);
        }
        if (sent != nullptr) {
            sent->push_back({key, static_cast<double>(at) / rate, static_cast<double>(at + on) / rate,
                             fl * (1 + options.frequencyError), fh * (1 + options.frequencyError),
                             options.lowDbfs + level, options.highDbfs + level});
        }
    }
    const double dc = options.dcOffset * FullScale;
    const bool humming = options.humDbfs > -199;
    const double wHum = 2 * std::numbers::pi * options.humHz / rate;
    const double aHum = Amplitude(options.humDbfs);
    std::vector<std::int16_t> out(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n) {
        double hum = 0;
        if (humming) {
            const double t = wHum * static_cast<double>(n);
            hum = aHum * (std::sin(t) + 0.5 * std::sin(3 * t) + 0.25 * std::sin(5 * t));
        }
        out[n] = Clip(signal[n] + dc + hum + (noisy ? noise(rng) : 0.0));
    }
    return out;
}

double NoiseDbfsForSnr(double lowDbfs, double highDbfs, double snrDb)
{
    // A sine of peak a has the power a^2 / 2.
    const double low = Amplitude(lowDbfs);
    const double high = Amplitude(highDbfs);
    const double tonePower = (low * low + high * high) / 2;
    return 10 * std::log10(tonePower / (FullScale * FullScale)) - snrDb;
}

std::vector<std::int16_t> GenerateChord(const std::vector<double>& frequencies, double dbfs, double ms,
                                        unsigned seed, double sampleRate)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    std::vector<double> sound(static_cast<std::size_t>(std::lround(ms * sampleRate / 1000)), 0.0);
    for (double f : frequencies) {
        const double w = 2 * std::numbers::pi * f / sampleRate;
        const double p = phase(rng);
        for (std::size_t n = 0; n < sound.size(); ++n) {
            sound[n] += Amplitude(dbfs) * std::sin(w * static_cast<double>(n) + p);
        }
    }
    std::vector<std::int16_t> out(sound.size());
    std::transform(sound.begin(), sound.end(), out.begin(), Clip);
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
