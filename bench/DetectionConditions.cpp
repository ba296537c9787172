#include "bench/DetectionConditions.h"

#include "analysis/Block.h"
#include "bench/InterferenceConditions.h"
#include "bench/TimingConditions.h"
#include "tones/Resample.h"
#include "tones/ToneGenerator.h"

#include <cmath>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tonehark::bench {

namespace {

const std::string AllKeys = "0123456789*#ABCD";

std::vector<float> Floats(const std::vector<std::int16_t>& pcm)
{
    std::vector<float> out(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        out[i] = static_cast<float>(pcm[i]) / 32768.0f;
    }
    return out;
}

// Samples at `rate` that make `shift` of a block at the capture rate.
std::size_t Lead(double shift, double rate)
{
    return static_cast<std::size_t>(std::lround(shift * BlockSamples * rate / CaptureRate));
}

// The keys, then a block's worth of silence (the rows of recordings that end
// at their last key are apart).
Trial KeysTrial(const std::string& keys, DtmfOptions options, double shift)
{
    options.leadSamples = Lead(shift, options.sampleRate);
    std::vector<SentKey> sent;
    std::vector<float> samples = Floats(GenerateDtmf(keys, options, &sent));
    samples.resize(samples.size() + Lead(1.0, options.sampleRate), 0.0f);
    return Trial{std::move(samples), options.sampleRate, keys, keys.size(), std::move(sent)};
}

// A trial for a row that must decode nothing: the same sound, nothing sent.
Trial Rejected(Trial trial)
{
    trial.tones = trial.sent.size();
    trial.sent.clear();
    trial.truth.clear();
    return trial;
}

Trial OverLine(Trial trial, LineCodec codec)
{
    LineSound line = ThroughCodec(trial.samples, codec);
    if (!line.error.empty()) {
        throw std::runtime_error(line.error);
    }
    trial.samples = std::move(line.samples);
    return trial;
}

// A phone's keys: 60-100 ms tones, 60-100 ms pauses, the high tone 2 dB
// above the low one, levels spread by 3 dB, a little line noise.
DtmfOptions Standard(unsigned seed, double rate = SampleRate)
{
    DtmfOptions o;
    o.seed = seed;
    o.sampleRate = rate;
    o.onMs = 60;
    o.onSpreadMs = 40;
    o.offMs = 60;
    o.offSpreadMs = 40;
    o.lowDbfs = -12;
    o.highDbfs = -10;
    o.levelSpreadDb = 3;
    o.noiseDbfs = -60;
    return o;
}

// Keys 40 ms long with 40 ms pauses, the shortest a receiver must take.
DtmfOptions Shortest(unsigned seed, double rate = SampleRate)
{
    DtmfOptions o = Standard(seed, rate);
    o.onMs = 40;
    o.offMs = 40;
    o.onSpreadMs = 0;
    o.offSpreadMs = 0;
    o.levelSpreadDb = 0;
    return o;
}

std::string SameKey(unsigned seed, std::size_t times)
{
    return std::string(times, AllKeys[seed % AllKeys.size()]);
}

// Twist: the high tone's level less the low tone's; the louder is at -10 dBFS.
DtmfOptions Twisted(unsigned seed, double twistDb, double deviation)
{
    DtmfOptions o = Standard(seed);
    o.lowDbfs = -10 - std::max(twistDb, 0.0);
    o.highDbfs = -10 + std::min(twistDb, 0.0);
    o.frequencyError = deviation;
    return o;
}

// Quiet keys on a plain sender's timing (100 ms tones and pauses).
DtmfOptions Quiet(unsigned seed)
{
    DtmfOptions o;
    o.seed = seed;
    o.lowDbfs = -20;
    o.highDbfs = -20;
    return o;
}

// A fast dialler at 8 kHz: 45-50 ms tones, 30-35 ms pauses (or a fixed
// pause), each key at a level from `fromDbfs` to `toDbfs` (the peak of its
// two tones together), noise 30 dB below the keys.
DtmfOptions Fast(unsigned seed, double fromDbfs, double toDbfs, double pauseMs, double pauseSpreadMs)
{
    DtmfOptions o;
    o.seed = seed;
    o.sampleRate = PhoneLineRate;
    o.onMs = 45;
    o.onSpreadMs = 5;
    o.offMs = pauseMs;
    o.offSpreadMs = pauseSpreadMs;
    // Two tones of equal peak a add up to a peak of 2a: 6.02 dB more.
    const double tone = (fromDbfs + toDbfs) / 2 - 20 * std::log10(2.0);
    o.lowDbfs = tone;
    o.highDbfs = tone;
    o.levelSpreadDb = (toDbfs - fromDbfs) / 2;
    o.noiseDbfs = NoiseDbfsForSnr(tone, tone, 30);
    return o;
}

std::string Percent(double share)
{
    std::string text = std::to_string(share * 100);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return (share > 0 ? "+" : "") + text + "%";
}

std::string Db(double db)
{
    std::string text = std::to_string(db);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return (db > 0 ? "+" : "") + text;
}

std::vector<float> Loaded(const SpeechCache& cache, const SpeechItem& item, double rate)
{
    MemorySound sound = cache.load(item, 0);
    if (!sound.error.empty()) {
        throw std::runtime_error(sound.error);
    }
    return Resample(sound.samples, sound.sampleRate, rate);
}

}  // namespace

std::string RandomKeys(unsigned seed, std::size_t count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, AllKeys.size() - 1);
    std::string keys;
    for (std::size_t i = 0; i < count; ++i) {
        keys += AllKeys[pick(rng)];
    }
    return keys;
}

std::vector<Condition> Conditions(const SpeechCache& cache, const std::vector<SpeechItem>& corpus)
{
    std::vector<Condition> all;
    const auto add = [&](const std::string& section, const std::string& name, bool reject, auto make,
                         SpeechUse speech = SpeechUse::None) {
        all.push_back(Condition{section, name, reject, speech, make});
    };

    std::string s = "shortest keys and pauses";
    add(s, "40/40 ms, varied keys", false,
        [](unsigned seed, double shift) { return KeysTrial(ShuffledKeys(seed), Shortest(seed), shift); });
    add(s, "40/40 ms, one key ten times", false,
        [](unsigned seed, double shift) { return KeysTrial(SameKey(seed, 10), Shortest(seed), shift); });
    add(s, "5555500000, 100/40 ms", false, [](unsigned seed, double shift) {
        DtmfOptions o = Shortest(seed);
        o.onMs = 100;
        return KeysTrial("5555500000", o, shift);
    });

    s = "DC offset and white noise (tones at -20 dBFS)";
    for (double dc : {0.02, 0.03, 0.05}) {
        add(s, "DC offset " + Percent(dc).substr(1) + " of full scale", false, [dc](unsigned seed, double shift) {
            DtmfOptions o = Quiet(seed);
            o.dcOffset = dc;
            return KeysTrial(ShuffledKeys(seed), o, shift);
        });
    }
    for (double snr : {-5.0, 0.0, 5.0}) {
        add(s, "white noise, SNR " + Db(snr) + " dB", false, [snr](unsigned seed, double shift) {
            DtmfOptions o = Quiet(seed);
            o.noiseDbfs = NoiseDbfsForSnr(o.lowDbfs, o.highDbfs, snr);
            return KeysTrial(ShuffledKeys(seed), o, shift);
        });
    }
    // At 8 kHz the same noise power lies in a narrower band, closer to the tones.
    for (double snr : {-5.0, 0.0, 5.0}) {
        add(s, "white noise, SNR " + Db(snr) + " dB, 8 kHz", false, [snr](unsigned seed, double shift) {
            DtmfOptions o = Quiet(seed);
            o.sampleRate = PhoneLineRate;
            o.noiseDbfs = NoiseDbfsForSnr(o.lowDbfs, o.highDbfs, snr);
            return KeysTrial(ShuffledKeys(seed), o, shift);
        });
    }

    s = "phone lines (60-100 ms keys)";
    const std::pair<LineCodec, const char*> lines[] = {
        {LineCodec::MuLaw, "G.711 u-law"}, {LineCodec::ALaw, "G.711 A-law"}, {LineCodec::Gsm610, "GSM 06.10"}};
    for (const auto& [codec, name] : lines) {
        add(s, name, false, [codec](unsigned seed, double shift) {
            return OverLine(KeysTrial(ShuffledKeys(seed), Standard(seed, PhoneLineRate), shift), codec);
        });
    }
    add(s, "40/40 ms, varied keys, u-law", false, [](unsigned seed, double shift) {
        return OverLine(KeysTrial(ShuffledKeys(seed), Shortest(seed, PhoneLineRate), shift), LineCodec::MuLaw);
    });
    add(s, "40/40 ms, one key ten times, u-law", false, [](unsigned seed, double shift) {
        return OverLine(KeysTrial(SameKey(seed, 10), Shortest(seed, PhoneLineRate), shift), LineCodec::MuLaw);
    });
    for (double hz : {50.0, 60.0}) {
        add(s, "mains hum " + Db(hz).substr(1) + " Hz, 10 dB below", false, [hz](unsigned seed, double shift) {
            DtmfOptions o = Standard(seed);
            o.humHz = hz;
            o.humDbfs = o.lowDbfs - 10;
            return KeysTrial(ShuffledKeys(seed), o, shift);
        });
    }
    for (double below : {6.0, 10.0}) {
        add(s, "speech under the keys, -" + Db(below).substr(1) + " dB", false,
            [&cache, corpus, below](unsigned seed, double shift) {
                Trial trial = KeysTrial(ShuffledKeys(seed), Standard(seed), shift);
                const std::vector<float> speech = Loaded(cache, corpus.at(seed * 37 % corpus.size()), trial.rate);
                // From half a second into the item, as long as the keys.
                const std::size_t from = std::min(speech.size(), static_cast<std::size_t>(trial.rate / 2));
                std::vector<float> part(speech.begin() + static_cast<std::ptrdiff_t>(from), speech.end());
                part.resize(trial.samples.size(), 0.0f);
                const DtmfOptions o = Standard(seed);
                const auto gain = static_cast<float>(SpeechGain(part, o.lowDbfs, o.highDbfs, below));
                for (std::size_t i = 0; i < part.size(); ++i) {
                    trial.samples[i] += gain * part[i];
                }
                return trial;
            },
            SpeechUse::Corpus);
    }

    s = "twist (high tone less low tone) and frequency deviation";
    for (double twist : {4.0, -8.0}) {
        add(s, "twist " + Db(twist) + " dB", false,
            [twist](unsigned seed, double shift) { return KeysTrial(ShuffledKeys(seed), Twisted(seed, twist, 0), shift); });
    }
    for (double deviation : {0.01, -0.01, 0.015, -0.015}) {
        add(s, "deviation " + Percent(deviation), false, [deviation](unsigned seed, double shift) {
            return KeysTrial(ShuffledKeys(seed), Twisted(seed, 2, deviation), shift);
        });
    }
    for (double twist : {-8.5, 8.0}) {
        add(s, "twist " + Db(twist) + " dB, deviation +-1.5%", false, [twist](unsigned seed, double shift) {
            return KeysTrial(ShuffledKeys(seed), Twisted(seed, twist, seed % 2 == 0 ? 0.015 : -0.015), shift);
        });
    }
    for (double deviation : {0.035, -0.035}) {
        add(s, "deviation " + Percent(deviation) + " (reject)", true, [deviation](unsigned seed, double shift) {
            return Rejected(KeysTrial(ShuffledKeys(seed), Twisted(seed, 2, deviation), shift));
        });
    }
    for (double twist : {10.0, -10.0}) {
        add(s, "twist " + Db(twist) + " dB (reject)", true, [twist](unsigned seed, double shift) {
            return Rejected(KeysTrial(ShuffledKeys(seed), Twisted(seed, twist, 0), shift));
        });
    }

    s = "fast dialling at 8 kHz: 45-50 ms keys, noise 30 dB down";
    const std::pair<double, double> levels[] = {{-30, -22.5}, {-22.5, -15}, {-15, -7.5}, {-7.5, 0}};
    for (std::size_t row = 0; row < std::size(levels); ++row) {
        const auto [from, to] = levels[row];
        // Each level its own keys and timing: the seed moved by a hundred a
        // row, which keeps the two seed sets apart.
        const auto moved = static_cast<unsigned>(100 * row);
        add(s, "30-35 ms pauses, " + Db(from) + " to " + Db(to) + " dBFS", false,
            [from, to, moved](unsigned seed, double shift) {
                return KeysTrial(RandomKeys(seed + moved, 16), Fast(seed + moved, from, to, 30, 5), shift);
            });
    }
    for (double pause : {20.0, 30.0, 40.0}) {
        add(s, "one key 8 times, " + Db(pause).substr(1) + " ms pauses", false, [pause](unsigned seed, double shift) {
            return KeysTrial(SameKey(seed, 8), Fast(seed, -15, -9, pause, 0), shift);
        });
    }

    AddInterferenceConditions(all);
    AddTimingConditions(all);

    s = "sounds that are no keys";
    // One low tone with three high ones: at equal levels, and with the low
    // tone louder, as a line that favours low tones leaves it.
    for (double lowAbove : {0.0, 6.0}) {
        const std::string name = lowAbove == 0 ? "chord 852+1209+1336+1477 Hz" : "the chord, 852 Hz 6 dB louder";
        add(s, name, true, [lowAbove](unsigned seed, double shift) {
            const std::vector<float> low = Floats(GenerateChord({852}, -16 + lowAbove, 1000, seed));
            const std::vector<float> high = Floats(GenerateChord({1209, 1336, 1477}, -16, 1000, seed + 1));
            Trial trial;
            trial.samples.assign(Lead(shift, trial.rate), 0.0f);
            for (std::size_t i = 0; i < low.size(); ++i) {
                trial.samples.push_back(low[i] + high[i]);
            }
            trial.samples.resize(trial.samples.size() + static_cast<std::size_t>(trial.rate / 4), 0.0f);
            return trial;
        });
    }
    add(s, "klatt voice, pitch 99", true, [&cache](unsigned seed, double shift) {
        Trial trial;
        trial.samples.assign(Lead(shift, trial.rate), 0.0f);
        const std::vector<float> speech = Loaded(cache, HighKlattItem(seed), trial.rate);
        trial.samples.insert(trial.samples.end(), speech.begin(), speech.end());
        return trial;
    }, SpeechUse::HighKlatt);
    return all;
}

}  // namespace tonehark::bench
