#include "bench/TimingConditions.h"

#include "analysis/Block.h"
#include "bench/KeyTrack.h"
#include "tones/ToneGenerator.h"

#include <cmath>
#include <random>
#include <string>

namespace tonehark::bench {

namespace {

// A full-scale sine is +3.14 dBm0 (the telephone level convention).
constexpr double FullScaleDbm0 = 3.14;

// The five rates that recordings come at, one for each seed in turn.
double AnyRate(unsigned seed)
{
    constexpr double rates[] = {8000, 11025, 16000, 44100, 48000};
    return rates[seed % 5];
}

std::size_t LeadOf(double shift, double rate)
{
    return static_cast<std::size_t>(std::lround(shift * BlockSamples * rate / CaptureRate));
}

std::string RateName(double rate)
{
    std::string text = std::to_string(rate / 1000);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text + " kHz";
}

// Line noise under everything, `belowDb` under a key's two tones.
void AddNoise(KeyTrack& track, double lowDbfs, double highDbfs, double belowDb, unsigned seed)
{
    std::vector<float> noise = WhiteNoise(track.samples.size(), 0, seed + 31);
    ScaleToPower(noise, (SinePower(lowDbfs) + SinePower(highDbfs)) * std::pow(10.0, -belowDb / 10));
    Mix(track.samples, noise);
}

// The track cut `afterMs` after the end of its last tone (before it, where
// negative: into the tone).
void EndAfterLast(KeyTrack& track, double afterMs)
{
    const PressPlace& last = track.presses.back();
    const auto end = static_cast<std::ptrdiff_t>(last.start + last.length) +
                     static_cast<std::ptrdiff_t>(std::lround(afterMs * track.rate / 1000));
    track.samples.resize(static_cast<std::size_t>(end));
}

Trial Finished(KeyTrack track, const std::string& keys)
{
    return Trial{std::move(track.samples), track.rate, keys, keys.size()};
}

double Uniform(unsigned seed, double from, double to)
{
    std::mt19937 rng(seed);
    return from + (to - from) * std::uniform_real_distribution<double>(0, 1)(rng);
}

}  // namespace

void AddTimingConditions(std::vector<Condition>& all)
{
    const auto add = [&](const std::string& section, const std::string& name, auto make) {
        all.push_back(Condition{section, name, false, SpeechUse::None, make});
    };

    std::string s = "the end of a recording";
    for (const double rate : {8000.0, 11025.0, 16000.0, 44100.0, 48000.0}) {
        add(s, "last tone 0-45 ms before the end, " + RateName(rate), [rate](unsigned seed, double shift) {
            Sending keys;
            const std::string sent = RandomKeys(seed + 600, 4);
            KeyTrack track = BuildTrack(sent, keys, seed, rate, LeadOf(shift, rate));
            AddNoise(track, keys.lowDbfs, keys.highDbfs, 40, seed);
            EndAfterLast(track, Uniform(seed * 7 + static_cast<unsigned>(shift * 64), 0, 45));
            return Finished(std::move(track), sent);
        });
    }
    add(s, "last tone cut by the end after 25-40 ms (8-48 kHz)", [](unsigned seed, double shift) {
        const double rate = AnyRate(seed);
        Sending keys;
        const std::string sent = RandomKeys(seed + 650, 4);
        KeyTrack track = BuildTrack(sent, keys, seed, rate, LeadOf(shift, rate));
        AddNoise(track, keys.lowDbfs, keys.highDbfs, 40, seed);
        const PressPlace& last = track.presses.back();
        const double cut = Uniform(seed * 11 + static_cast<unsigned>(shift * 64), 25, 40);
        EndAfterLast(track, cut - 1000.0 * static_cast<double>(last.length) / rate);
        return Finished(std::move(track), sent);
    });

    s = "a fast dialler's files at 8 kHz, each ending at its last tone";
    // 45-50 ms tones, 30-35 ms pauses, ten keys a file, each tone's level
    // within a quarter of -27 to 0 dBm0, noise 30 dB under the keys.
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double from = -27 + 6.75 * quarter, to = from + 6.75;
        const auto text = [](double dbm0) {
            std::string t = std::to_string(dbm0);
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
            return t;
        };
        add(s, "tones " + text(from) + " to " + text(to) + " dBm0", [from, to, quarter](unsigned seed, double shift) {
            const auto moved = seed + 700 + 100 * static_cast<unsigned>(quarter);
            Sending keys;
            keys.onMs = 45;
            keys.onSpreadMs = 5;
            keys.offMs = 30;
            keys.offSpreadMs = 5;
            keys.lowDbfs = keys.highDbfs = (from + to) / 2 - FullScaleDbm0;
            keys.levelSpreadDb = (to - from) / 2;
            const std::string sent = RandomKeys(moved, 10);
            KeyTrack track = BuildTrack(sent, keys, moved, 8000, LeadOf(shift, 8000));
            AddNoise(track, keys.lowDbfs, keys.highDbfs, 30, moved);
            EndAfterLast(track, 0);
            return Finished(std::move(track), sent);
        });
    }

    s = "a sender stepping its level, and one key again after a short pause";
    add(s, "ten keys at -10 dBFS, ten 30 dB quieter, 0.3 s pauses (8-48 kHz)", [](unsigned seed, double shift) {
        const double rate = AnyRate(seed);
        Sending loud;
        loud.offMs = 300;
        loud.offSpreadMs = 0;
        loud.lowDbfs = loud.highDbfs = -10;
        Sending quiet = loud;
        quiet.lowDbfs = quiet.highDbfs = -40;
        const std::string first = RandomKeys(seed + 900, 10), second = RandomKeys(seed + 950, 10);
        KeyTrack track = BuildTrack(first, loud, seed, rate, LeadOf(shift, rate));
        EndAfterLast(track, 0);
        const KeyTrack after = BuildTrack(second, quiet, seed + 1, rate, 0);
        track.samples.insert(track.samples.end(), after.samples.begin(), after.samples.end());
        AddNoise(track, quiet.lowDbfs, quiet.highDbfs, 30, seed);
        return Finished(std::move(track), first + second);
    });
    for (const bool noisy : {false, true}) {
        for (const double pauseMs : {10.0, 12.0, 15.0, 20.0, 25.0}) {
            if (noisy && pauseMs != 10 && pauseMs != 20) continue;
            const bool apart = pauseMs >= 15;
            const std::string name = "one key, 60 ms tones, " + std::to_string(static_cast<int>(pauseMs)) +
                                     " ms gaps: " + (apart ? "10 keys" : "1 key") +
                                     (noisy ? ", noise 20 dB down" : "") + " (8-48 kHz)";
            add(s, name, [pauseMs, apart, noisy](unsigned seed, double shift) {
                const double rate = AnyRate(seed);
                Sending keys;
                keys.onMs = 60;
                keys.onSpreadMs = 0;
                keys.offMs = pauseMs;
                keys.offSpreadMs = 0;
                const std::string pressed(10, "0123456789*#ABCD"[seed % 16]);
                KeyTrack track = BuildTrack(pressed, keys, seed, rate, LeadOf(shift, rate));
                AddNoise(track, keys.lowDbfs, keys.highDbfs, noisy ? 20 : 40, seed);
                const std::string sent = apart ? pressed : pressed.substr(0, 1);
                return Finished(std::move(track), sent);
            });
        }
    }
}

}  // namespace tonehark::bench
