#include "bench/InterferenceConditions.h"

#include "analysis/Block.h"
#include "bench/KeyTrack.h"
#include "tones/ToneGenerator.h"

#include <cmath>
#include <numbers>
#include <random>

namespace tonehark::bench {

namespace {

// A phone's keys: 60-100 ms tones and pauses, the high tone 2 dB above the
// low one.
Sending Phone(double lowDbfs, double highDbfs)
{
    Sending s;
    s.lowDbfs = lowDbfs;
    s.highDbfs = highDbfs;
    return s;
}

// A fast sender: 45-50 ms tones, 30-35 ms pauses.
Sending FastSender(double toneDbfs)
{
    Sending s;
    s.onMs = 45;
    s.onSpreadMs = 5;
    s.offMs = 30;
    s.offSpreadMs = 5;
    s.lowDbfs = s.highDbfs = toneDbfs;
    s.levelSpreadDb = 3;
    return s;
}

std::size_t LeadOf(double shift, double rate)
{
    return static_cast<std::size_t>(std::lround(shift * BlockSamples * rate / CaptureRate));
}

// The power of a key's two tones, as sent.
double TonePower(const Sending& s)
{
    return SinePower(s.lowDbfs) + SinePower(s.highDbfs);
}

// The keys, and after them room for the last key's judgement and a block
// that is never analysed; the interference goes on all through.
KeyTrack Track(const std::string& keys, const Sending& sending, unsigned seed, double rate, std::size_t lead)
{
    KeyTrack track = BuildTrack(keys, sending, seed, rate, lead);
    track.samples.resize(track.samples.size() + Samples(400, track.rate), 0.0f);
    return track;
}

Trial Finish(KeyTrack track, const std::string& keys)
{
    return Trial{std::move(track.samples), track.rate, keys, keys.size()};
}

// Steady tones all through the track, each at `dbfs` (sine peak).
void AddTones(std::vector<float>& samples, const std::vector<double>& hz, double dbfs, double rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    const double a = std::pow(10.0, dbfs / 20);
    for (const double f : hz) {
        const double w = 2 * std::numbers::pi * f / rate;
        const double p = phase(rng);
        for (std::size_t n = 0; n < samples.size(); ++n) {
            samples[n] += static_cast<float>(a * std::sin(w * static_cast<double>(n) + p));
        }
    }
}

// Light line noise under everything: 40 dB below the key's tones.
void AddLineNoise(KeyTrack& track, const Sending& s, unsigned seed)
{
    std::vector<float> noise = WhiteNoise(track.samples.size(), 0, seed + 7);
    ScaleToPower(noise, TonePower(s) * 1e-4);
    Mix(track.samples, noise);
}

// A burst of Gaussian noise of `power`, clipped at twice its RMS.
std::vector<float> ClippedBurst(std::size_t length, double power, std::mt19937& rng)
{
    std::vector<float> burst = WhiteNoise(length, 0, static_cast<unsigned>(rng()));
    ScaleToPower(burst, power);
    Clip(burst, 2 * std::sqrt(power));
    return burst;
}

using Make = std::function<Trial(unsigned seed, double rate, std::size_t lead)>;

}  // namespace

double SourceRate(unsigned seed)
{
    constexpr double rates[] = {8000, 16000, 44100, 48000};
    return rates[seed % 4];
}

void AddInterferenceConditions(std::vector<Condition>& all)
{
    // A row made at the seed's rate, and (for the noise rows) one at 8 kHz.
    const auto add = [&](const std::string& section, const std::string& name, bool at8kHzToo, bool reject, Make make) {
        all.push_back(Condition{section, name + " (8-48 kHz)", reject, SpeechUse::None, [make](unsigned seed, double shift) {
                                    const double rate = SourceRate(seed);
                                    return make(seed, rate, LeadOf(shift, rate));
                                }});
        if (at8kHzToo) {
            all.push_back(Condition{section, name + " (8 kHz)", reject, SpeechUse::None, [make](unsigned seed, double shift) {
                                        return make(seed, 8000, LeadOf(shift, 8000));
                                    }});
        }
    };

    std::string s = "a line's and a radio's own sounds";
    for (const double above : {0.0, 10.0, 20.0}) {
        const std::string name = above == 0 ? "dial tone 350+440 Hz as loud as the keys"
                                            : "dial tone " + std::to_string(static_cast<int>(above)) + " dB above the keys";
        add(s, name, false, false, [above](unsigned seed, double rate, std::size_t lead) {
            const Sending keys = Phone(-31, -29);
            KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
            AddTones(track.samples, {350, 440}, -30 + above, rate, seed);
            AddLineNoise(track, keys, seed);
            return Finish(std::move(track), ShuffledKeys(seed));
        });
    }
    for (const double hz : {100.0, 203.5}) {
        add(s, "sub-audible tone " + std::string(hz == 100 ? "100" : "203.5") + " Hz as loud as a key tone, clipped",
            false, false, [hz](unsigned seed, double rate, std::size_t lead) {
                const Sending keys = Phone(-12, -12);
                KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
                AddTones(track.samples, {hz}, -12, rate, seed);
                AddLineNoise(track, keys, seed);
                Clip(track.samples, 0.6);  // the peaks of three tones reach 0.75
                return Finish(std::move(track), ShuffledKeys(seed));
            });
    }
    add(s, "rumble below 120 Hz, low tone 8 dB under the high", false, false,
        [](unsigned seed, double rate, std::size_t lead) {
            const Sending keys = Phone(-22, -14);
            KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
            std::vector<float> rumble = WhiteNoise(track.samples.size(), 0, seed + 11);
            LowPass(rumble, 120, rate);
            ScaleToPower(rumble, SinePower(keys.highDbfs));
            Mix(track.samples, rumble);
            return Finish(std::move(track), ShuffledKeys(seed));
        });
    add(s, "noise over 300-3400 Hz only, SNR -3 dB", true, false, [](unsigned seed, double rate, std::size_t lead) {
        const Sending keys = Phone(-20, -20);
        KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
        std::vector<float> noise = WhiteNoise(track.samples.size(), 0, seed + 13);
        HighPass(noise, 300, rate);
        LowPass(noise, 3400, rate);
        ScaleToPower(noise, TonePower(keys) * std::pow(10.0, 0.3));
        Mix(track.samples, noise);
        return Finish(std::move(track), ShuffledKeys(seed));
    });
    add(s, "offset 3% of full scale, keys at -30 dBFS", false, false, [](unsigned seed, double rate, std::size_t lead) {
        const Sending keys = Phone(-30, -30);
        KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
        AddLineNoise(track, keys, seed);
        for (float& x : track.samples) {
            x += 0.03f;
        }
        return Finish(std::move(track), ShuffledKeys(seed));
    });
    add(s, "each key again 35 dB down 150 ms later", false, false, [](unsigned seed, double rate, std::size_t lead) {
        Sending keys = Phone(-12, -10);
        keys.offMs = 200;
        keys.offSpreadMs = 100;
        keys.levelSpreadDb = 4;
        KeyTrack track = Track(ShuffledKeys(seed), keys, seed, rate, lead);
        AddLineNoise(track, keys, seed);
        const std::size_t delay = Samples(150, rate);
        const auto echo = static_cast<float>(std::pow(10.0, -35.0 / 20));
        for (std::size_t n = track.samples.size(); n-- > delay;) {
            track.samples[n] += echo * track.samples[n - delay];
        }
        return Finish(std::move(track), ShuffledKeys(seed));
    });

    s = "interruptions: clicks, dropouts, a squelch";
    add(s, "45-50 ms tones broken by 5-10 ms of clipped noise 4 dB above", true, false,
        [](unsigned seed, double rate, std::size_t lead) {
            const Sending keys = FastSender(-16);
            const std::string sent = RandomKeys(seed + 300, 16);
            KeyTrack track = Track(sent, keys, seed, rate, lead);
            AddLineNoise(track, keys, seed);
            std::mt19937 rng(seed + 17);
            std::uniform_real_distribution<double> unit(0, 1);
            for (const PressPlace& p : track.presses) {
                const std::size_t length = Samples(5 + 5 * unit(rng), rate);
                const std::size_t at = p.start + Samples(3, rate) +
                                       static_cast<std::size_t>(unit(rng) * static_cast<double>(p.length - length - Samples(6, rate)));
                const double power = (p.lowAmplitude * p.lowAmplitude + p.highAmplitude * p.highAmplitude) / 2;
                const std::vector<float> burst = ClippedBurst(length, power * std::pow(10.0, 0.4), rng);
                std::copy(burst.begin(), burst.end(), track.samples.begin() + static_cast<std::ptrdiff_t>(at));
            }
            return Finish(std::move(track), sent);
        });
    add(s, "45 ms keys, each hit by 2.5-10 ms of clipped broadband noise", true, false,
        [](unsigned seed, double rate, std::size_t lead) {
            Sending keys = FastSender(-14);
            keys.onSpreadMs = 0;
            keys.offMs = 45;
            keys.offSpreadMs = 10;
            const std::string sent = RandomKeys(seed + 400, 16);
            KeyTrack track = Track(sent, keys, seed, rate, lead);
            AddLineNoise(track, keys, seed);
            std::mt19937 rng(seed + 19);
            std::uniform_real_distribution<double> unit(0, 1);
            for (const PressPlace& p : track.presses) {
                const std::size_t length = Samples(2.5 + 7.5 * unit(rng), rate);
                const auto at = p.start + static_cast<std::size_t>(unit(rng) * static_cast<double>(p.length - length));
                const double power = (p.lowAmplitude * p.lowAmplitude + p.highAmplitude * p.highAmplitude) / 2;
                const std::vector<float> burst = ClippedBurst(length, 4 * power, rng);
                for (std::size_t n = 0; n < length; ++n) {
                    track.samples[at + n] += burst[n];
                }
            }
            return Finish(std::move(track), sent);
        });
    add(s, "5-10 ms dropout inside 50 ms tones", false, false, [](unsigned seed, double rate, std::size_t lead) {
        Sending keys = FastSender(-14);
        keys.onMs = 50;
        keys.onSpreadMs = 0;
        keys.offMs = 40;
        keys.offSpreadMs = 20;
        const std::string sent = RandomKeys(seed + 500, 16);
        KeyTrack track = Track(sent, keys, seed, rate, lead);
        std::mt19937 rng(seed + 23);
        std::uniform_real_distribution<double> unit(0, 1);
        for (const PressPlace& p : track.presses) {
            const std::size_t length = Samples(5 + 5 * unit(rng), rate);
            const std::size_t room = p.length - Samples(20, rate) - length;
            const std::size_t at = p.start + Samples(10, rate) + static_cast<std::size_t>(unit(rng) * static_cast<double>(room));
            std::fill_n(track.samples.begin() + static_cast<std::ptrdiff_t>(at), length, 0.0f);
        }
        AddLineNoise(track, keys, seed);
        return Finish(std::move(track), sent);
    });
    add(s, "held keys broken by 10-12 ms of silence", false, false, [](unsigned seed, double rate, std::size_t lead) {
        Sending keys = Phone(-12, -10);
        keys.onMs = 250;
        keys.onSpreadMs = 250;
        keys.offMs = 100;
        keys.offSpreadMs = 50;
        const std::string sent = ShuffledKeys(seed);
        KeyTrack track = Track(sent, keys, seed, rate, lead);
        AddLineNoise(track, keys, seed);
        std::mt19937 rng(seed + 29);
        std::uniform_real_distribution<double> unit(0, 1);
        for (const PressPlace& p : track.presses) {
            // Silence, noise and all, as a squelch or a lost packet leaves it.
            const std::size_t length = Samples(10 + 2 * unit(rng), rate);
            const auto at = p.start + p.length / 3 + static_cast<std::size_t>(unit(rng) * static_cast<double>(p.length / 3));
            std::fill_n(track.samples.begin() + static_cast<std::ptrdiff_t>(at), length, 0.0f);
        }
        return Finish(std::move(track), sent);
    });
}

}  // namespace tonehark::bench
