// The rules that a press must pass, each at its edge, on generated sound run
// through the key frames as the capture loop runs it.

#include "analysis/KeyWindows.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tonehark {
namespace {

// Sine tones from `fromMs` to `toMs` (peak `dbfs`) added to `sound`.
void AddTone(std::vector<double>& sound, double hz, double dbfs, double fromMs, double toMs, double phase = 0.3)
{
    const double a = 32767 * std::pow(10.0, dbfs / 20);
    const auto from = static_cast<std::size_t>(fromMs * CaptureRate / 1000);
    const auto to = std::min(sound.size(), static_cast<std::size_t>(toMs * CaptureRate / 1000));
    for (std::size_t n = from; n < to; ++n) {
        sound[n] += a * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / CaptureRate + phase);
    }
}

// A tone gliding evenly from `fromHz` to `toHz` over `fromMs` to `toMs`, as
// a voice's harmonic glides.
void AddGlide(std::vector<double>& sound, double fromHz, double toHz, double dbfs, double fromMs, double toMs)
{
    const double a = 32767 * std::pow(10.0, dbfs / 20);
    const auto from = static_cast<std::size_t>(fromMs * CaptureRate / 1000);
    const auto to = std::min(sound.size(), static_cast<std::size_t>(toMs * CaptureRate / 1000));
    double phase = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double hz = fromHz + (toHz - fromHz) * static_cast<double>(n - from) / static_cast<double>(to - from);
        phase += 2 * std::numbers::pi * hz / CaptureRate;
        sound[n] += a * std::sin(phase);
    }
}

void AddKey(std::vector<double>& sound, char key, double dbfs, double fromMs, double toMs, double off = 0)
{
    const auto [low, high] = KeyFrequencies(key);
    AddTone(sound, low * (1 + off), dbfs, fromMs, toMs, 0.3);
    AddTone(sound, high * (1 + off), dbfs, fromMs, toMs, 1.9);
}

// The two tones of `key` as two harmonics of one fundamental (the key's
// low tone over 3; the high tone is then its 7th harmonic to 0.4 %), at
// `dbfs`, and the fundamental's other harmonics from 500 to 3400 Hz at
// `othersDbfs`, as a steady voice or instrument would hold them.
void AddVoice(std::vector<double>& sound, char key, double dbfs, double othersDbfs, double fromMs, double toMs)
{
    const auto [low, high] = KeyFrequencies(key);
    const double f0 = low / 3;
    for (int h = 2; h * f0 < 3400; ++h) {
        const bool tone = h == 3 || h == 7;
        AddTone(sound, tone ? (h == 3 ? low : high) : h * f0, tone ? dbfs : othersDbfs, fromMs, toMs, 0.7 * h);
    }
}

std::string Decode(const std::vector<double>& sound)
{
    KeyWindows windows;
    testing::StringText text;
    for (std::size_t at = 0; at + BlockSamples <= sound.size(); at += BlockSamples) {
        SampleBlock block{};
        for (std::size_t i = 0; i < BlockSamples; ++i) {
            block[i] = static_cast<std::int16_t>(std::lround(std::clamp(sound[at + i], -32768.0, 32767.0)));
        }
        windows.analyse(block, text);
    }
    windows.finish(text);
    return text.value.substr(1);
}

struct Case {
    const char* name;
    void (*make)(std::vector<double>& sound);
    const char* keys;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PressRulesTest : public ::testing::TestWithParam<Case> {};

TEST_P(PressRulesTest, DecodesWhatTheRuleAllows)
{
    // The same sound a little later on the frames each time.
    for (const double shiftMs : {0.0, 1.7, 3.1}) {
        std::vector<double> sound(static_cast<std::size_t>(1.5 * CaptureRate), 0.0);
        GetParam().make(sound);
        sound.insert(sound.begin(), static_cast<std::size_t>(shiftMs * CaptureRate / 1000), 0.0);
        EXPECT_EQ(Decode(sound), GetParam().keys) << "shifted by " << shiftMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PressRulesTest,
    ::testing::Values(
        // The shortest tone receivers must take, and one far shorter.
        Case{"Tone40Ms", [](auto& s) { AddKey(s, '5', -12, 200, 240); }, "5"},
        Case{"Tone20Ms", [](auto& s) { AddKey(s, '5', -12, 200, 220); }, ""},
        // A press's tones at least -45 dBFS each.
        Case{"TonesAtMinus43Dbfs", [](auto& s) { AddKey(s, 'B', -43, 200, 300); }, "B"},
        Case{"TonesAtMinus48Dbfs", [](auto& s) { AddKey(s, 'B', -48, 200, 300); }, ""},
        // A key's echo 25 dB down is no key; a second press 10 dB down is.
        Case{"Echo25DbDown", [](auto& s) { AddKey(s, '9', -10, 200, 300); AddKey(s, '9', -35, 350, 450); }, "9"},
        Case{"SecondPress10DbDown", [](auto& s) { AddKey(s, '9', -10, 200, 300); AddKey(s, '9', -20, 350, 450); },
             "99"},
        // Other peaks beside the tones, as a voice's or an instrument's
        // harmonics, at the tones' level; and 20 dB below them.
        Case{"TwoMoreTonesAsLoud", [](auto& s) {
                 AddKey(s, '1', -16, 200, 320);
                 AddTone(s, 1950, -16, 200, 320);
                 AddTone(s, 2600, -16, 200, 320);
             }, ""},
        Case{"TwoMoreTones20DbDown", [](auto& s) {
                 AddKey(s, '1', -16, 200, 320);
                 AddTone(s, 1950, -36, 200, 320);
                 AddTone(s, 2600, -36, 200, 320);
             }, "1"},
        // One tone sounding long before the other joins it, as two notes.
        Case{"ToneJoinedByAnother", [](auto& s) {
                 AddTone(s, 852, -14, 100, 500);
                 AddTone(s, 1477, -14, 300, 500);
             }, ""},
        // A tone held through the press, as a note beneath another.
        Case{"ToneHeldThrough", [](auto& s) {
                 AddTone(s, 941, -20, 0, 1400);
                 AddTone(s, 1633, -20, 600, 700);
             }, ""},
        // The two tones as the 3rd and 7th harmonics of a voice at 232.5 Hz,
        // its other harmonics 12 dB below them, is no key; with those
        // harmonics 25 dB below, or with two other tones as strong that are
        // no harmonics of one fundamental with the key's, it is.
        Case{"TonesAmongHarmonicsOfOneVoice", [](auto& s) { AddVoice(s, 'A', -14, -26, 200, 320); }, ""},
        Case{"TonesWithFaintHarmonics", [](auto& s) { AddVoice(s, 'A', -14, -39, 200, 320); }, "A"},
        Case{"TonesWithOtherTonesBeside", [](auto& s) {
                 AddKey(s, 'A', -14, 200, 320);
                 AddTone(s, 1100, -26, 200, 320);
                 AddTone(s, 2050, -26, 200, 320);
             }, "A"},
        // A key right after a voice that had a harmonic at its low tone's
        // frequency, as loud: new against what follows it.
        Case{"KeyAfterASoundAtItsTone", [](auto& s) {
                 AddTone(s, 770, -14, 60, 290);
                 AddKey(s, '5', -14, 300, 400);
             }, "5"},
        // A note at the low tone's frequency before and after the press,
        // and the two tones beginning 20 ms apart: among notes, a key's tones
        // begin together within 15 ms.
        Case{"TonesJoinedLateAmongNotes", [](auto& s) {
                 AddTone(s, 852, -20, 100, 290);
                 AddTone(s, 852, -14, 300, 420);
                 AddTone(s, 1477, -14, 320, 420);
                 AddTone(s, 852, -25, 430, 600);
             }, ""},
        Case{"TonesJoinedTogetherAmongNotes", [](auto& s) {
                 AddTone(s, 852, -20, 100, 290);
                 AddTone(s, 852, -14, 300, 420);
                 AddTone(s, 1477, -14, 304, 420);
                 AddTone(s, 852, -25, 430, 600);
             }, "9"},
        // A press with a gliding tone beside it in every frame and a faint
        // tone at its low tone's frequency before it, its tones steady: the
        // 4th and 7th harmonics of one fundamental to 0.1 % is a key (a
        // voice's lie closer), to 0.01 % is none.
        Case{"SteadyTonesNearHarmonicsOfOneFundamental", [](auto& s) {
                 AddTone(s, 697, -14, 200, 245);
                 AddTone(s, 697, -28, 100, 190);
                 AddTone(s, 1218.53, -14, 200, 245, 1.9);
                 AddGlide(s, 2000, 2300, -20, 200, 245);
             }, "1"},
        Case{"SteadyTonesOnHarmonicsOfOneFundamental", [](auto& s) {
                 AddTone(s, 697, -14, 200, 245);
                 AddTone(s, 697, -28, 100, 190);
                 AddTone(s, 1219.63, -14, 200, 245, 1.9);
                 AddGlide(s, 2000, 2300, -20, 200, 245);
             }, ""},
        // Tones 1.5 % off their frequencies are taken, 3.5 % off are not.
        Case{"TonesOneAndAHalfPercentOff", [](auto& s) { AddKey(s, 'C', -12, 200, 300, 0.015); }, "C"},
        Case{"TonesThreeAndAHalfPercentOff", [](auto& s) { AddKey(s, 'C', -12, 200, 300, -0.035); }, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark
