// What is measured of each key, against keys of known frequencies, levels,
// twist and timing, as a recording's channel is decoded: at 8 and 44.1 kHz
// and through G.711 u-law, clean and with white noise 20 dB below the
// tones. Clean: each tone within 0.5 Hz, each level and the twist within
// 0.2 dB, start, end and pause within 1 ms; in the noise: 1.5 Hz, 0.5 dB and
// 2 ms.

#include "analysis/KeyDetector.h"
#include "recordings/ChannelDecoder.h"
#include "tones/PhoneLine.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

// How a sender sent its keys: each tone off nominal by its share (percent),
// the two together peaking at `levelDbfs` (0 dBFS: full scale), the high
// tone `twistDb` above the low one, each key `onMs` long after `offMs` of
// silence.
struct Sent {
    const char* name;
    const char* keys;
    double lowOff, highOff;  // percent
    double levelDbfs;
    double twistDb;
    double onMs, offMs;
};

const Sent Senders[] = {
    {"Low2High2AtMinus3", "159", -2, 2, -3, 8, 40, 30},
    {"Quiet35Reversed", "*0#", 2, -2, -35, -8, 200, 200},
    {"Middle", "D84", -1, 1.5, -20, 0, 70, 60},
    {"TwistedDown", "2A6", 1.2, -0.7, -10, -4, 120, 45},
    {"LongPause", "7B3", 0, 0, -28, 5, 50, 100},
};

enum class Noise { None, White };

struct LineCondition {
    const char* name;
    double rate;
    bool muLaw;
    Noise noise;
};

const LineCondition LineConditions[] = {
    {"8kHz", 8000, false, Noise::None},          {"44kHz", 44100, false, Noise::None},
    {"8kHzULaw", 8000, true, Noise::None},       {"8kHzNoisy", 8000, false, Noise::White},
    {"44kHzNoisy", 44100, false, Noise::White},   {"8kHzULawNoisy", 8000, true, Noise::White},
};

struct MeasureCase {
    Sent sent;
    LineCondition condition;
};

void PrintTo(const MeasureCase& c, std::ostream* os)
{
    *os << c.sent.name << " " << c.condition.name;
}

// A key as sent, in seconds and dBFS.
struct SentKey {
    double start, end;
    double lowHz, highHz;
    double lowDbfs, highDbfs;
};

struct SentTrack {
    std::vector<float> samples;
    std::vector<SentKey> keys;
};

SentTrack SendKeys(const Sent& sent, const LineCondition& condition, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    const double rate = condition.rate;
    // The two amplitudes that sum to the level, the high one twistDb above.
    const double peak = std::pow(10.0, sent.levelDbfs / 20);
    const double ratio = std::pow(10.0, sent.twistDb / 20);
    const double low = peak / (1 + ratio), high = peak * ratio / (1 + ratio);
    SentTrack track;
    const auto samples = [&](double ms) { return static_cast<std::size_t>(std::lround(ms * rate / 1000)); };
    track.samples.assign(samples(37), 0.0f);
    for (const char key : std::string(sent.keys)) {
        track.samples.resize(track.samples.size() + samples(sent.offMs), 0.0f);
        const auto [fl, fh] = KeyFrequencies(key);
        const double lowHz = fl * (1 + sent.lowOff / 100), highHz = fh * (1 + sent.highOff / 100);
        const std::size_t at = track.samples.size(), length = samples(sent.onMs);
        const double pl = phase(rng), ph = phase(rng);
        for (std::size_t n = 0; n < length; ++n) {
            const double t = static_cast<double>(n) / rate;
            track.samples.push_back(static_cast<float>(low * std::sin(2 * std::numbers::pi * lowHz * t + pl) +
                                                       high * std::sin(2 * std::numbers::pi * highHz * t + ph)));
        }
        track.keys.push_back({static_cast<double>(at) / rate, static_cast<double>(at + length) / rate, lowHz, highHz,
                              20 * std::log10(low), 20 * std::log10(high)});
    }
    track.samples.resize(track.samples.size() + samples(300), 0.0f);
    if (condition.noise == Noise::White) {
        // White noise over the whole band, its power 20 dB below the two
        // tones'.
        std::normal_distribution<double> noise(0, std::sqrt((low * low + high * high) / 2 / 100));
        for (float& s : track.samples) s += static_cast<float>(noise(rng));
    }
    if (condition.muLaw) {
        track.samples = ThroughCodec(track.samples, LineCodec::MuLaw).samples;
    }
    return track;
}

// A key or a press that nearly made one, as the analysis told it.
struct HeardKey {
    char key;
    double start, end;  // seconds
    KeyMeasures measures;
};

class KeysHeard : public KeyListener {
public:
    void keyAppended(char key, std::int64_t at) override { Sounding.push_back({key, Seconds(at), 0, {}}); }
    void keyReleased(char /*key*/, std::int64_t /*at*/) override { ADD_FAILURE() << "a key released unmeasured"; }
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
    {
        for (auto it = Sounding.begin(); it != Sounding.end(); ++it) {
            if (it->key == key) {
                it->end = Seconds(at);
                it->measures = measures;
                heard.push_back(*it);
                Sounding.erase(it);
                return;
            }
        }
    }
    void pressRejected(const RejectedPress& press) override
    {
        heard.push_back({press.key, Seconds(press.start), Seconds(press.end), press.measures});
    }

    std::vector<HeardKey> heard;

private:
    static double Seconds(std::int64_t samples) { return static_cast<double>(samples) / CaptureRate; }
    std::vector<HeardKey> Sounding;
};

class KeyMeasuresTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(KeyMeasuresTest, WithinTheirTolerances)
{
    const MeasureCase& c = GetParam();
    const bool clean = c.condition.noise == Noise::None;
    const double hz = clean ? 0.5 : 1.5, db = clean ? 0.2 : 0.5, ms = clean ? 1.0 : 2.0;
    // The worst error of each measure over the keys, told with the result
    // (the accuracy that the README quotes).
    double worstHz = 0, worstLevel = 0, worstTwist = 0, worstEdge = 0, worstPause = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const SentTrack track = SendKeys(c.sent, c.condition, seed);
        KeysHeard measured;
        ChannelDecoder decoder(static_cast<int>(c.condition.rate), &measured);
        decoder.push(track.samples.data(), track.samples.size());
        decoder.finish();
        // Every key sent is heard (as a key, or as a press that nearly
        // made one: a tone 2 % off, or 8 dB below a quiet other), and its
        // measures are where it was sent.
        ASSERT_EQ(measured.heard.size(), track.keys.size()) << "seed " << seed;
        for (std::size_t i = 0; i < track.keys.size(); ++i) {
            const SentKey& truth = track.keys[i];
            const HeardKey& key = measured.heard[i];
            const KeyMeasures& m = key.measures;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", key " + std::to_string(i) + " " + key.key);
            EXPECT_EQ(key.key, c.sent.keys[i]);
            EXPECT_NEAR(m.lowHz, truth.lowHz, hz);
            EXPECT_NEAR(m.highHz, truth.highHz, hz);
            EXPECT_NEAR(m.lowDbfs, truth.lowDbfs, db);
            EXPECT_NEAR(m.highDbfs, truth.highDbfs, db);
            EXPECT_NEAR(m.highDbfs - m.lowDbfs, truth.highDbfs - truth.lowDbfs, db);
            EXPECT_NEAR(key.start * 1000, truth.start * 1000, ms);
            EXPECT_NEAR(key.end * 1000, truth.end * 1000, ms);
            // The pause since the key before it, where there was one.
            if (i > 0 && m.pause) {
                EXPECT_NEAR(static_cast<double>(*m.pause) * 1000 / CaptureRate, c.sent.offMs, ms);
                worstPause = std::max(worstPause, std::abs(static_cast<double>(*m.pause) * 1000 / CaptureRate - c.sent.offMs));
            }
            worstHz = std::max({worstHz, std::abs(m.lowHz - truth.lowHz), std::abs(m.highHz - truth.highHz)});
            worstLevel = std::max({worstLevel, std::abs(m.lowDbfs - truth.lowDbfs), std::abs(m.highDbfs - truth.highDbfs)});
            worstTwist = std::max(worstTwist, std::abs((m.highDbfs - m.lowDbfs) - (truth.highDbfs - truth.lowDbfs)));
            worstEdge = std::max({worstEdge, std::abs(key.start - truth.start) * 1000, std::abs(key.end - truth.end) * 1000});
            // What sounds beside the tones: quantization alone, or the noise
            // (20 dB below them over the whole band, so less in 300-3400 Hz).
            EXPECT_GT(m.snrDb, clean ? (c.condition.muLaw ? 30 : 45) : 17);
        }
    }
    std::cout << "worst error: " << worstHz << " Hz, level " << worstLevel << " dB, twist " << worstTwist
              << " dB, start/end " << worstEdge << " ms, pause " << worstPause << " ms\n";
}

std::vector<MeasureCase> MeasureCases()
{
    std::vector<MeasureCase> cases;
    for (const Sent& sent : Senders) {
        for (const LineCondition& condition : LineConditions) cases.push_back({sent, condition});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMeasuresTest, ::testing::ValuesIn(MeasureCases()),
                         [](const ::testing::TestParamInfo<MeasureCase>& info) {
                             return std::string(info.param.sent.name) + "_" + info.param.condition.name;
                         });

}  // namespace
}  // namespace tonehark::testing
