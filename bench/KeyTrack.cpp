#include "bench/KeyTrack.h"

#include "tones/ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tonehark::bench {

namespace {

// One second-order section, transposed direct form II.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A Butterworth filter of order 4 as two sections with the Q of its poles.
void Butterworth(std::vector<float>& samples, double hz, double rate, bool high)
{
    for (const double q : {0.54119610, 1.30656296}) {
        const double w = 2 * std::numbers::pi * hz / rate;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f{};
        if (high) {
            f = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
        } else {
            f = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
        }
        for (float& s : samples) {
            s = static_cast<float>(f.run(s));
        }
    }
}

}  // namespace

std::size_t Samples(double ms, double rate)
{
    return static_cast<std::size_t>(std::lround(ms * rate / 1000));
}

double SinePower(double dbfs)
{
    const double a = std::pow(10.0, dbfs / 20);
    return a * a / 2;
}

KeyTrack BuildTrack(const std::string& keys, const Sending& sending, unsigned seed, double rate,
                    std::size_t leadSamples)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    KeyTrack track;
    track.rate = rate;
    const auto pause = [&] { return Samples(sending.offMs + sending.offSpreadMs * unit(rng), rate); };
    track.samples.assign(leadSamples + pause(), 0.0f);
    for (const char key : keys) {
        const auto [low, high] = KeyFrequencies(key);
        const double level = sending.levelSpreadDb * (2 * unit(rng) - 1);
        PressPlace press;
        press.start = track.samples.size();
        press.length = Samples(sending.onMs + sending.onSpreadMs * unit(rng), rate);
        press.lowAmplitude = std::pow(10.0, (sending.lowDbfs + level) / 20);
        press.highAmplitude = std::pow(10.0, (sending.highDbfs + level) / 20);
        const double pl = 2 * std::numbers::pi * unit(rng);
        const double ph = 2 * std::numbers::pi * unit(rng);
        const double wl = 2 * std::numbers::pi * low / rate;
        const double wh = 2 * std::numbers::pi * high / rate;
        track.samples.resize(press.start + press.length + pause(), 0.0f);
        for (std::size_t n = 0; n < press.length; ++n) {
            const auto t = static_cast<double>(n);
            track.samples[press.start + n] = static_cast<float>(press.lowAmplitude * std::sin(wl * t + pl) +
                                                                press.highAmplitude * std::sin(wh * t + ph));
        }
        track.presses.push_back(press);
    }
    return track;
}

std::vector<float> WhiteNoise(std::size_t count, double rmsDbfs, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, std::pow(10.0, rmsDbfs / 20));
    std::vector<float> out(count);
    for (float& s : out) {
        s = static_cast<float>(noise(rng));
    }
    return out;
}

void HighPass(std::vector<float>& samples, double hz, double rate)
{
    Butterworth(samples, hz, rate, true);
}

void LowPass(std::vector<float>& samples, double hz, double rate)
{
    Butterworth(samples, hz, rate, false);
}

void ScaleToPower(std::vector<float>& samples, double power)
{
    double sum = 0;
    for (const float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    if (samples.empty() || sum <= 0) {
        return;
    }
    const auto gain = static_cast<float>(std::sqrt(power * static_cast<double>(samples.size()) / sum));
    for (float& s : samples) {
        s *= gain;
    }
}

void Mix(std::vector<float>& samples, const std::vector<float>& other)
{
    for (std::size_t i = 0; i < std::min(samples.size(), other.size()); ++i) {
        samples[i] += other[i];
    }
}

void Clip(std::vector<float>& samples, double limit)
{
    const auto l = static_cast<float>(limit);
    for (float& s : samples) {
        s = std::clamp(s, -l, l);
    }
}

}  // namespace tonehark::bench
