// Generated audio cut into contiguous 512-sample blocks whose key windows are
// tested block by block, as the capture loop does.

#include "analysis/KeyWindows.h"
#include "tests/support/StringText.h"
#include "tones/Speech.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tonehark {
namespace {

// The decoded text of a signal whose first block starts `offset` samples in,
// followed by a block of silence, so that the part block at its end holds no
// key the analysis never sees; then the stream ends.
std::string Decode(std::vector<std::int16_t> signal, std::size_t offset)
{
    signal.resize(signal.size() + BlockSamples, 0);
    KeyWindows windows;
    testing::StringText text;
    SampleBlock InData{};
    for (std::size_t at = offset; at + BlockSamples <= signal.size(); at += BlockSamples) {
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), BlockSamples, InData.begin());
        windows.analyse(InData, text);
    }
    windows.finish(text);
    return text.value;
}

const std::size_t Offsets[] = {0, 97, 256, 401};

struct Scenario {
    const char* name;
    DtmfOptions options;
    int rounds = 1;  // of the sixteen keys in random order
};

void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

DtmfOptions With(void (*change)(DtmfOptions&))
{
    DtmfOptions options;
    change(options);
    return options;
}

// A fast sender: 45-50 ms keys, 30-35 ms pauses, each tone at `toneDbfs`,
// noise 30 dB below the tones.
DtmfOptions FastDialling(double toneDbfs)
{
    DtmfOptions options;
    options.onMs = 45;
    options.offMs = 30;
    options.onSpreadMs = options.offSpreadMs = 5;
    options.lowDbfs = options.highDbfs = toneDbfs;
    options.noiseDbfs = NoiseDbfsForSnr(toneDbfs, toneDbfs, 30);
    return options;
}

class DecodingTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(DecodingTest, SixteenKeysInRandomOrderAreDecodedExactly)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        DtmfOptions options = GetParam().options;
        options.seed = seed;
        std::string keys;
        for (int round = 0; round < GetParam().rounds; ++round) keys += ShuffledKeys(seed * 100 + round);
        const auto signal = GenerateDtmf(keys, options);
        for (std::size_t offset : Offsets) {
            EXPECT_EQ(Decode(signal, offset), " " + keys) << "seed " << seed << ", offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, DecodingTest,
    ::testing::Values(
        Scenario{"Clean", DtmfOptions{}},
        Scenario{"Quiet", With([](DtmfOptions& o) { o.lowDbfs = o.highDbfs = -40; })},
        Scenario{"Snr20dB", With([](DtmfOptions& o) { o.noiseDbfs = -12 - 20; })},
        Scenario{"Snr10dB", With([](DtmfOptions& o) { o.noiseDbfs = -12 - 10; })},
        // The tones' power against the noise's over 0 to 5.5 kHz.
        Scenario{"Snr5dBOverTheBand", With([](DtmfOptions& o) { o.noiseDbfs = NoiseDbfsForSnr(-12, -12, 5); })},
        Scenario{"Snr0dBOverTheBand", With([](DtmfOptions& o) { o.noiseDbfs = NoiseDbfsForSnr(-12, -12, 0); })},
        Scenario{"SnrMinus5dBOverTheBand", With([](DtmfOptions& o) { o.noiseDbfs = NoiseDbfsForSnr(-12, -12, -5); })},
        // Cheap inputs add an offset; the tones here are at -20 dBFS.
        Scenario{"DcOffset2Percent", With([](DtmfOptions& o) {
                     o.lowDbfs = o.highDbfs = -20;
                     o.dcOffset = 0.02;
                 })},
        Scenario{"DcOffset5Percent", With([](DtmfOptions& o) {
                     o.lowDbfs = o.highDbfs = -20;
                     o.dcOffset = 0.05;
                 })},
        Scenario{"MainsHum", With([](DtmfOptions& o) { o.humDbfs = -20; })},
        Scenario{"HighTone4dBAbove", With([](DtmfOptions& o) { o.highDbfs = -8; })},
        Scenario{"HighTone8dBBelow", With([](DtmfOptions& o) { o.highDbfs = -20; })},
        Scenario{"Short70ms", With([](DtmfOptions& o) { o.onMs = o.offMs = 70; })},
        // The shortest keys and pauses that receivers must take.
        Scenario{"Short40ms", With([](DtmfOptions& o) { o.onMs = o.offMs = 40; }), 4},
        // Fast senders: 45-50 ms keys, 30-35 ms pauses, noise 30 dB down, quiet
        // and loud (the peak of both tones together at -30 and -6 dBFS).
        Scenario{"FastDiallingQuiet", FastDialling(-36), 4},
        Scenario{"FastDiallingLoud", FastDialling(-12), 4},
        Scenario{"Short40msNoisy", With([](DtmfOptions& o) {
                     o.onMs = o.offMs = 40;
                     o.noiseDbfs = -12 - 20;
                 }), 2},
        Scenario{"Long200ms", With([](DtmfOptions& o) { o.onMs = o.offMs = 200; })},
        // Senders may be up to 1.5 % off the nominal frequencies.
        Scenario{"TonesOneAndAHalfPercentLow", With([](DtmfOptions& o) { o.frequencyError = -0.015; })},
        Scenario{"TonesOnePercentLow", With([](DtmfOptions& o) { o.frequencyError = -0.01; })},
        Scenario{"TonesOnePercentHigh", With([](DtmfOptions& o) { o.frequencyError = 0.01; })},
        Scenario{"TonesOneAndAHalfPercentHigh", With([](DtmfOptions& o) { o.frequencyError = 0.015; })},
        Scenario{"TonesOneAndAHalfPercentLowHighTone6dBBelow", With([](DtmfOptions& o) {
                     o.frequencyError = -0.015;
                     o.highDbfs = -18;
                 })},
        Scenario{"TonesOneAndAHalfPercentHighHighTone6dBBelow", With([](DtmfOptions& o) {
                     o.frequencyError = 0.015;
                     o.highDbfs = -18;
                 })}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Tones 3.5 % or more off their nominal frequencies are not DTMF keys.
TEST(Decoding, TonesThreeAndAHalfPercentOffAppendNothing)
{
    for (double error : {-0.035, 0.035}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            DtmfOptions options;
            options.frequencyError = error;
            options.seed = seed;
            const auto signal = GenerateDtmf(ShuffledKeys(seed), options);
            for (std::size_t offset : Offsets) {
                EXPECT_EQ(Decode(signal, offset), " ") << "error " << error << ", seed " << seed << ", offset " << offset;
            }
        }
    }
}

// Tones more than 9 dB apart are no key, whatever part of a key a window
// holds.
TEST(Decoding, TonesTenDecibelsApartAppendNothing)
{
    for (const double highBelowLow : {-10.0, 10.0}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            DtmfOptions options;
            options.lowDbfs = -10 + std::min(0.0, highBelowLow);
            options.highDbfs = -10 - std::max(0.0, highBelowLow);
            options.onMs = options.offMs = 60;
            options.onSpreadMs = options.offSpreadMs = 40;
            options.seed = seed;
            const auto signal = GenerateDtmf(ShuffledKeys(seed) + ShuffledKeys(seed + 20), options);
            for (std::size_t offset : Offsets) {
                EXPECT_EQ(Decode(signal, offset), " ") << "high tone " << highBelowLow << " dB below, seed " << seed
                                                      << ", offset " << offset;
            }
        }
    }
}

// Presses of one key with short pauses between them stay apart, down to
// 45 ms keys with 20 ms pauses.
TEST(Decoding, OneKeyPressedAgainAndAgainIsAppendedEveryTime)
{
    const struct {
        const char* keys;
        double onMs, offMs;
    } cases[] = {
        {"5555555555", 100, 70},
        {"5555555555", 40, 40},
        {"5555500000", 100, 40},
        // Pauses shorter than a window: the tones are followed between windows.
        {"5555555555", 45, 30},
        {"1111199999", 45, 20},
    };
    for (const auto& c : cases) {
        DtmfOptions options;
        options.onMs = c.onMs;
        options.offMs = c.offMs;
        options.noiseDbfs = -12 - 30;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            options.seed = seed;
            const auto signal = GenerateDtmf(c.keys, options);
            for (std::size_t offset : Offsets) {
                EXPECT_EQ(Decode(signal, offset), std::string(" ") + c.keys)
                    << c.onMs << " ms keys, " << c.offMs << " ms pauses, seed " << seed << ", offset " << offset;
            }
        }
    }
}

// Speech samples at full scale 1.0, as the capture would deliver them.
std::vector<std::int16_t> Samples(const std::vector<float>& sound, double gain = 1)
{
    std::vector<std::int16_t> samples(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(sound[i] * gain * 32768.0, -32768.0, 32767.0)));
    }
    return samples;
}

// A high voice, whose harmonics lie far apart, speaking numbers.
TEST(Decoding, SpeechAppendsNothing)
{
    const SpeechSound speech = SpeechSample();
    ASSERT_EQ(speech.error, "");
    const std::vector<std::int16_t> sound = Samples(speech.samples);
    for (std::size_t offset : Offsets) {
        EXPECT_EQ(Decode(sound, offset), " ") << "offset " << offset;
    }
}

// Keys with a voice speaking under them, its power (while it sounds) 10 dB
// below the power of a key's two tones.
TEST(Decoding, KeysWithSpeechUnderThemAreDecodedExactly)
{
    const SpeechSound speech = SpeechSample();
    ASSERT_EQ(speech.error, "");
    const double gain = SpeechGain(speech.samples, -12, -12, 10);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        DtmfOptions options;
        options.seed = seed;
        const std::string keys = ShuffledKeys(seed) + ShuffledKeys(seed + 30);
        std::vector<std::int16_t> signal = GenerateDtmf(keys, options);
        const std::vector<std::int16_t> voice = Samples(speech.samples, gain);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            signal[i] = static_cast<std::int16_t>(std::clamp(signal[i] + voice[i % voice.size()], -32768, 32767));
        }
        for (std::size_t offset : Offsets) {
            EXPECT_EQ(Decode(signal, offset), " " + keys) << "seed " << seed << ", offset " << offset;
        }
    }
}

// One low tone with three high ones is no key, nor are three keys at once.
TEST(Decoding, AChordAppendsNothing)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const auto chord = GenerateChord({852, 1209, 1336, 1477}, -12, 500, seed);
        std::vector<std::int16_t> signal(2000, 0);
        signal.insert(signal.end(), chord.begin(), chord.end());
        signal.resize(signal.size() + 2000, 0);
        for (std::size_t offset : Offsets) {
            EXPECT_EQ(Decode(signal, offset), " ") << "seed " << seed << ", offset " << offset;
        }
    }
}

TEST(Decoding, WhiteNoiseAloneAppendsNothing)
{
    for (double level : {-60.0, -10.0}) {
        for (unsigned seed : {5u, 6u}) {
            const auto noise = GenerateNoise(10, level, seed);
            EXPECT_EQ(Decode(noise, 0), " ") << "noise at " << level << " dBFS, seed " << seed;
        }
    }
}

TEST(Decoding, HeldKeyCountsOnceAndAgainAfterARelease)
{
    DtmfOptions held;
    held.onMs = 2000;
    held.offMs = 100;
    for (std::size_t offset : Offsets) {
        EXPECT_EQ(Decode(GenerateDtmf("5", held), offset), " 5") << "offset " << offset;
        EXPECT_EQ(Decode(GenerateDtmf("55", held), offset), " 55") << "offset " << offset;
    }
}

}  // namespace
}  // namespace tonehark
