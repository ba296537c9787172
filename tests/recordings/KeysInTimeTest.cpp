// Keys where they lie in time, through a channel's whole decoding (its rate
// brought to the analysis's, every sample analysed): a recording that ends
// at its last key or cuts it, a fast dialler's file, a sender that steps its
// level down, an echo, and one key sent again after a pause or broken by an
// interruption, at the rates that recordings come at.

#include "recordings/ChannelDecoder.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tonehark::testing {
namespace {

std::vector<float> Floats(const std::vector<std::int16_t>& samples)
{
    std::vector<float> out;
    for (const std::int16_t s : samples) out.push_back(static_cast<float>(s) / 32768.0f);
    return out;
}

std::size_t At(double ms, double rate)
{
    return static_cast<std::size_t>(std::lround(ms * rate / 1000));
}

std::string Decoded(const std::vector<float>& samples, int rate)
{
    ChannelDecoder decoder(rate);
    decoder.push(samples.data(), samples.size());
    decoder.finish();
    std::string keys;
    for (const DecodedKey& key : decoder.keys()) keys += key.key;
    return keys;
}

DtmfOptions Keys(double rate, double onMs, double offMs, unsigned seed = 1)
{
    DtmfOptions options;
    options.sampleRate = rate;
    options.onMs = onMs;
    options.offMs = offMs;
    options.seed = seed;
    return options;
}

// The keys, the recording ending `afterMs` after the last tone ended (into
// it, where negative).
std::vector<float> EndingAfter(const std::string& keys, const DtmfOptions& options, double afterMs)
{
    std::vector<std::int16_t> samples = GenerateDtmf(keys, options);
    samples.resize(samples.size() - At(options.offMs, options.sampleRate) + At(afterMs, options.sampleRate));
    return Floats(samples);
}

// One tone held for `ms`, silent for `gapMs` from `atMs` on, its phase going
// on through the silence (a squelch or a lost packet).
std::vector<float> Interrupted(char key, double rate, double ms, double atMs, double gapMs)
{
    const auto [low, high] = KeyFrequencies(key);
    std::vector<std::int16_t> samples(At(100, rate), 0);
    const std::vector<std::int16_t> tone = GenerateChord({low, high}, -12, ms, 5, rate);
    samples.insert(samples.end(), tone.begin(), tone.end());
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(At(100 + atMs, rate)), At(gapMs, rate), 0);
    samples.resize(samples.size() + At(300, rate), 0);
    return Floats(samples);
}

struct Case {
    const char* name;
    int rate;
    std::function<std::vector<float>(double rate)> sound;
    std::string keys;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class KeysInTimeTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeysInTimeTest, DecodesTheKeysSent)
{
    const Case& c = GetParam();
    EXPECT_EQ(Decoded(c.sound(c.rate), c.rate), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeysInTimeTest,
    ::testing::Values(
        // The last tone ends at the recording's end, or a moment before it.
        Case{"LastToneAtTheEnd8kHz", 8000, [](double r) { return EndingAfter("147*", Keys(r, 60, 60), 0); }, "147*"},
        Case{"LastTone20msBeforeTheEnd11kHz", 11025, [](double r) { return EndingAfter("147*", Keys(r, 60, 60), 20); },
             "147*"},
        Case{"LastTone40msBeforeTheEnd16kHz", 16000, [](double r) { return EndingAfter("147*", Keys(r, 60, 60), 40); },
             "147*"},
        Case{"LastToneAtTheEnd44kHz", 44100, [](double r) { return EndingAfter("147*", Keys(r, 60, 60), 0); }, "147*"},
        Case{"LastTone10msBeforeTheEnd48kHz", 48000, [](double r) { return EndingAfter("147*", Keys(r, 60, 60), 10); },
             "147*"},
        // What there is of a tone that the end cuts is a key from 25 ms on.
        Case{"LastToneCutAfter27ms8kHz", 8000, [](double r) { return EndingAfter("2580", Keys(r, 80, 60), -53); },
             "2580"},
        Case{"LastToneCutAfter15ms44kHz", 44100, [](double r) { return EndingAfter("2580", Keys(r, 80, 60), -65); },
             "258"},
        // A fast dialler's file: 45 ms tones, 30 ms pauses, ending at its
        // last tone.
        Case{"FastDiallerToItsLastTone", 8000, [](double r) { return EndingAfter("0123456789", Keys(r, 45, 30), 0); },
             "0123456789"},
        // A key 30 dB quieter soon after a loud one of another key is a key;
        // the same key again 35 dB quieter is the loud one's echo.
        Case{"QuieterOtherKeyAfterALoudOne", 16000,
             [](double r) {
                 DtmfOptions loud = Keys(r, 80, 150);
                 loud.lowDbfs = loud.highDbfs = -10;
                 DtmfOptions quiet = loud;
                 quiet.lowDbfs = quiet.highDbfs = -40;
                 quiet.seed = 2;
                 std::vector<std::int16_t> samples = GenerateDtmf("1", loud);
                 const std::vector<std::int16_t> after = GenerateDtmf("2", quiet);
                 samples.resize(samples.size() - At(150, r));
                 samples.insert(samples.end(), after.begin(), after.end());
                 return Floats(samples);
             },
             "12"},
        Case{"EchoOfTheSameKey", 16000,
             [](double r) {
                 DtmfOptions loud = Keys(r, 80, 300);
                 loud.lowDbfs = loud.highDbfs = -10;
                 std::vector<std::int16_t> samples = GenerateDtmf("1", loud);
                 std::vector<std::int16_t> echo(samples.size() + At(150, r), 0);
                 for (std::size_t i = 0; i < samples.size(); ++i) {
                     echo[i + At(150, r)] = static_cast<std::int16_t>(samples[i] * std::pow(10.0, -35.0 / 20));
                 }
                 for (std::size_t i = 0; i < samples.size(); ++i) echo[i] += samples[i];
                 return Floats(echo);
             },
             "1"},
        // One key again after a pause of 20 ms is two keys; broken by 10 ms
        // of silence it stays one, clean and with noise 20 dB below.
        Case{"SameKeyAfter20msPauses44kHz", 44100, [](double r) { return Floats(GenerateDtmf("5555", Keys(r, 60, 20))); },
             "5555"},
        Case{"SameKeyAfter20msPausesInNoise8kHz", 8000,
             [](double r) {
                 DtmfOptions o = Keys(r, 60, 20);
                 o.noiseDbfs = NoiseDbfsForSnr(o.lowDbfs, o.highDbfs, 20);
                 return Floats(GenerateDtmf("5555", o));
             },
             "5555"},
        Case{"KeyBrokenBy10msOfSilence48kHz", 48000, [](double r) { return Interrupted('9', r, 200, 90, 10); }, "9"},
        Case{"KeyBrokenBy10msOfSilenceInNoise11kHz", 11025,
             [](double r) {
                 std::vector<float> samples = Interrupted('9', r, 200, 90, 10);
                 const std::vector<std::int16_t> noise = GenerateNoise(
                     static_cast<double>(samples.size()) / r, NoiseDbfsForSnr(-12, -12, 20), 3);
                 for (std::size_t i = 0; i < samples.size() && i < noise.size(); ++i) samples[i] += noise[i] / 32768.0f;
                 return samples;
             },
             "9"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
