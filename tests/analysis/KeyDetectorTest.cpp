#include "analysis/KeyDetector.h"
#include "tests/support/StringText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace tonehark {
namespace {

// Hand-made window spectra: the power lies only in the bins that a case names.
class KeyDetectorTest : public ::testing::Test {
protected:
    void Window(std::initializer_list<std::pair<int, float>> bins)
    {
        power.fill(0);
        for (auto [bin, value] : bins) power[bin] = value;
        detector.DetectKeys(power, text);
    }
    // Both tones of a key, far above the floor.
    void Key(int low, int high, float value = 1e10f) { Window({{low, value}, {high, value}}); }
    void Silence() { Window({}); }
    void Released()
    {
        Silence();
        Silence();
    }

    WindowPower power{};
    KeyDetector detector;
    testing::StringText text;
};

TEST_F(KeyDetectorTest, FirstKeyGoesBehindTheInitialSpace)
{
    Key(71, 123);
    EXPECT_EQ(text.value, " 5");
}

TEST_F(KeyDetectorTest, SilenceInTwoWindowsClearsEveryLatch)
{
    Key(71, 123);
    Key(65, 113);
    Silence();
    EXPECT_EQ(detector.keyLatch()[5], 0) << "\"5\" has failed in two windows";
    EXPECT_EQ(detector.keyLatch()[1], 1) << "\"1\" has failed in one";
    Silence();
    EXPECT_EQ(text.value, " 51");
    for (std::int16_t latch : detector.keyLatch()) EXPECT_EQ(latch, 0);
}

// One window in which a key fails, inside a tone, is still the same press.
TEST_F(KeyDetectorTest, HeldKeyIsAppendedOnceAndAgainOnlyAfterTwoWindowsWithout)
{
    for (int i = 0; i < 10; ++i) Key(79, 136);
    EXPECT_EQ(text.value, " 9");
    Window({{79, 1e10f}});  // one tone alone: the key fails once
    Key(79, 136);
    EXPECT_EQ(text.value, " 9");
    Released();
    Key(79, 136);
    EXPECT_EQ(text.value, " 99");
}

TEST_F(KeyDetectorTest, ReportsTheKeyAppendedAndTheLatchesCleared)
{
    power.fill(0);
    power[71] = power[123] = 1e10f;
    EXPECT_EQ(detector.DetectKeys(power, text).appended, 5);
    EXPECT_EQ(detector.DetectKeys(power, text).appended, -1);
    power.fill(0);
    EXPECT_EQ(detector.DetectKeys(power, text).released, 0);
    const KeyChanges second = detector.DetectKeys(power, text);
    EXPECT_EQ(second.released, 1u << 5);
    EXPECT_EQ(second.appended, -1);
}

// Each tone must have more than 7e7: a tone at about -60 dBFS.
TEST_F(KeyDetectorTest, EachToneMustStandAboveTheFloor)
{
    Key(71, 123, 7e7f);
    EXPECT_EQ(text.value, " ");
    Key(71, 123, 7.0001e7f);
    EXPECT_EQ(text.value, " 5");
}

// An offset piles its energy into bin 0; it neither raises a threshold nor
// counts against the tones.
TEST_F(KeyDetectorTest, ADcOffsetHidesNoKey)
{
    Window({{0, 1e15f}, {71, 1e9f}, {123, 1e9f}});
    EXPECT_EQ(text.value, " 5");
}

TEST_F(KeyDetectorTest, ClearedTextGetsAHeldKeyOnlyAfterItWasReleased)
{
    Key(88, 152);
    text.value = " ";
    Key(88, 152);
    EXPECT_EQ(text.value, " ");
    Released();
    Key(88, 152);
    EXPECT_EQ(text.value, " D");
}

TEST_F(KeyDetectorTest, TypedTextStaysAndKeysGoBehindIt)
{
    text.value = "call 555-";
    Key(65, 136);
    EXPECT_EQ(text.value, "call 555-3");
}

TEST(ToneBands, EachToneIsLookedForWithinItsToleranceAroundItsNominalFrequency)
{
    const std::array<ToneBand, 4> low{{{63, 66}, {70, 73}, {77, 81}, {85, 89}}};
    const std::array<ToneBand, 4> high{{{110, 115}, {121, 127}, {134, 140}, {148, 155}}};
    EXPECT_EQ(LowGroupBands(), low);
    EXPECT_EQ(HighGroupBands(), high);
}

// A tone is looked for in its band, but counts only where it measures
// within 2 % of its nominal frequency: the bands, cut at whole bins, reach
// further. Measured on the transform of real tones.
TEST_F(KeyDetectorTest, ATonesFrequencyIsMeasuredBetweenBinsAndMustLieWithinTwoPercent)
{
    WindowTransform transform;
    const auto key = [&](double lowHz, double highHz) {
        std::array<std::int16_t, WindowSamples> samples{};
        for (int n = 0; n < WindowSamples; ++n) {
            const double t = n / static_cast<double>(CaptureRate);
            samples[n] = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * lowHz * t) +
                                                               8000 * std::sin(2 * std::numbers::pi * highHz * t + 1)));
        }
        transform.run(samples.data(), power);
        text.value = " ";
        detector.DetectKeys(power, text);
        Released();
        return text.value;
    };
    for (const double off : {-0.019, -0.01, 0.0, 0.01, 0.019}) {
        EXPECT_EQ(key(770 * (1 + off), 1336 * (1 + off)), " 5") << off;
        EXPECT_EQ(key(941 * (1 + off), 1633 * (1 - off)), " D") << off;
    }
    for (const double off : {-0.021, 0.021, 0.028}) {
        EXPECT_EQ(key(770 * (1 + off), 1336), " ") << "low tone " << off;
        EXPECT_EQ(key(770, 1336 * (1 + off)), " ") << "high tone " << off;
    }
}

// The energy of a tone is its strongest bin and the two beside it, within
// the band: a bin two away from the strongest adds nothing, and then counts
// against the key as energy outside its tones.
TEST_F(KeyDetectorTest, ToneEnergyIsTheStrongestBinAndItsTwoNeighbours)
{
    Window({{71, 1e9f}, {123, 1e9f}, {72, 1e9f}, {124, 1e9f}});
    EXPECT_EQ(text.value, " 5");
    Released();
    text.value = " ";
    Window({{71, 1e9f}, {124, 1e9f}, {73, 1e9f}, {126, 1e9f}});
    EXPECT_EQ(text.value, " ");
}

// Every other tone of a key's group must stay below half of the key's tone:
// a chord of one low tone and several high ones is no key.
TEST_F(KeyDetectorTest, AnotherToneOfTheGroupAtHalfTheKeysToneOrMoreBlocksIt)
{
    const struct {
        float other;
        const char* expected;
    } cases[] = {
        {0.5e10f, " "},          // 1336 Hz at exactly half of 1209 Hz
        {0.4999e10f, " 7"},      // just below half: "7" alone
        {1e10f, " "},            // a tie: neither is the key's
    };
    for (const auto& c : cases) {
        text.value = " ";
        Window({{79, 1e10f}, {113, 1e10f}, {123, c.other}});
        EXPECT_EQ(text.value, c.expected) << "1336 Hz at " << c.other;
        Released();
    }
    text.value = " ";
    Window({{79, 1e10f}, {113, 1e10f}, {123, 1e10f}, {136, 1e10f}});
    EXPECT_EQ(text.value, " ") << "852 + 1209 + 1336 + 1477 Hz";
}

// The weaker tone must hold at least 10^-0.9 of the stronger's energy.
TEST_F(KeyDetectorTest, TonesMoreThanNineDecibelsApartAreNoKey)
{
    const double limit = std::pow(10.0, -0.9) * 1e10;
    float atLimit = static_cast<float>(limit);
    if (atLimit < limit) atLimit = std::nextafter(atLimit, 2e10f);
    const float below = std::nextafter(atLimit, 0.0f);
    for (const bool lowIsWeaker : {true, false}) {
        text.value = " ";
        Window({{71, lowIsWeaker ? atLimit : 1e10f}, {123, lowIsWeaker ? 1e10f : atLimit}});
        EXPECT_EQ(text.value, " 5") << "at the limit, low tone weaker: " << lowIsWeaker;
        Released();
        text.value = " ";
        Window({{71, lowIsWeaker ? below : 1e10f}, {123, lowIsWeaker ? 1e10f : below}});
        EXPECT_EQ(text.value, " ") << "just under the limit, low tone weaker: " << lowIsWeaker;
        Released();
    }
}

// The twist is taken over each tone's whole main lobe, two bins either side
// of its strongest: a high tone with 6e9 in its bin and 1e9 two bins either
// side is 8e9 in all, more than 9 dB above a low tone of 1e9.
TEST_F(KeyDetectorTest, TheTwistIsMeasuredOverEachTonesWholeMainLobe)
{
    Window({{71, 1e9f}, {123, 6e9f}});
    EXPECT_EQ(text.value, " 5");
    Released();
    text.value = " ";
    Window({{71, 1e9f}, {121, 1e9f}, {123, 6e9f}, {125, 1e9f}});
    EXPECT_EQ(text.value, " ");
}

// Two tones of a voice come with the harmonics beside them: with "*" (bins 87
// and 112, 25 apart) energy around bin 62 beyond a tenth of the weaker tone
// is a voice. Below 300 Hz (hum, a voice's fundamental) nothing is looked at.
TEST_F(KeyDetectorTest, EnergyWhereAVoicesNextHarmonicWouldBeBlocksTheKey)
{
    const struct {
        int bin;
        float energy;
        const char* expected;
    } cases[] = {
        {62, 1e8f, " *"},
        {62, 1.1e8f, " "},
        {137, 1.1e8f, " "},  // above the high tone
        {12, 5e8f, " *"},    // 129 Hz
    };
    for (const auto& c : cases) {
        text.value = " ";
        Window({{87, 1e9f}, {112, 1e9f}, {c.bin, c.energy}});
        EXPECT_EQ(text.value, c.expected) << c.energy << " at bin " << c.bin;
        Released();
    }
}

// The two tones must hold 65 % of the window's energy above its noise floor.
// With no floor (most bins empty), 2e9 in the tones allows 2e9 / 0.65 - 2e9,
// about 1.077e9, elsewhere.
TEST_F(KeyDetectorTest, TonesMustHoldTheirShareOfTheEnergy)
{
    for (const auto& [elsewhere, expected] : {std::pair{1.07e9f, " 5"}, std::pair{1.08e9f, " "}}) {
        text.value = " ";
        power.fill(0);
        power[71] = power[123] = 1e9f;
        for (int bin = 300; bin < 310; ++bin) power[bin] = elsewhere / 10;
        detector.DetectKeys(power, text);
        EXPECT_EQ(text.value, expected) << elsewhere << " outside the tones";
        Released();
    }
}

// Over a flat noise floor the share is taken of the energy above the floor,
// and each tone must stand 30 times above the floor's mean bin energy
// (the median bin over ln 2).
TEST_F(KeyDetectorTest, TonesMustStandOutOfTheNoiseFloor)
{
    const double noise = 1e7;
    const double mean = noise / std::numbers::ln2;
    for (const auto& [factor, expected] : {std::pair{1.0001, " 5"}, std::pair{0.9999, " "}}) {
        text.value = " ";
        power.fill(static_cast<float>(noise));
        // The tone's energy spans its bin and the two noise bins beside it.
        const auto tone = static_cast<float>(30 * mean * factor - 2 * noise);
        power[71] = power[123] = tone;
        detector.DetectKeys(power, text);
        EXPECT_EQ(text.value, expected) << "tones at " << factor << " of 30 times the floor";
        Released();
    }
}

}  // namespace
}  // namespace tonehark
