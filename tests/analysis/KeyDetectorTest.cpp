// The loose test of one frame, on hand-made measures, and the frame layout.

#include "analysis/KeyDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace tonehark {
namespace {

TEST(FrameLayout, FramesAndHopsAreSetInMillisecondsAtEveryRate)
{
    // rate, frame (25 ms), hop (5.8 ms), transform (a power of two at least
    // 1.8 frames)
    const std::tuple<int, int, int, int> cases[] = {
        {8000, 200, 46, 512},
        {11025, 276, 64, 512},
        {16000, 400, 93, 1024},
        {48000, 1200, 278, 4096},
    };
    for (const auto& [rate, frame, hop, fft] : cases) {
        const FrameLayout layout(rate);
        EXPECT_EQ(layout.frameSamples, frame) << rate;
        EXPECT_EQ(layout.hopSamples, hop) << rate;
        EXPECT_EQ(layout.fftLength, fft) << rate;
        // The kept bins reach from below 500 Hz to above 3400 Hz.
        EXPECT_LE(layout.firstBin * layout.binHz, 500) << rate;
        EXPECT_GE(layout.lastBin * layout.binHz, 3400) << rate;
    }
}

TEST(KeyTones, EachKeyHasItsTwoTones)
{
    const std::string keypad = "123A456B789C*0#D";
    for (const KeyTone& key : KeyTones) {
        const auto at = keypad.find(key.Key);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(NominalFrequencies(key), std::make_pair(LowGroupTones[at / 4], HighGroupTones[at % 4])) << key.Key;
    }
}

// Hand-made measures of one frame: key "5" (770 and 1336 Hz), each tone far
// above the floor, alone in its group's band and in the keys' band.
class LooseTest : public ::testing::Test {
protected:
    static constexpr double Unit = 1e12;  // a full-scale sine's tone power
    static constexpr int Low = 1;         // 770 Hz
    static constexpr int High = 5;        // 1336 Hz
    static constexpr int Five = 5;        // the row of "5"

    void SetUp() override { Key(1e9f, 1e9f); }
    void Key(float low, float high)
    {
        m = FrameMeasures{};
        m.tone[Low] = low;
        m.tone[High] = high;
        m.lowBand = low;
        m.highBand = high;
        m.wideBand = low + high;
    }
    int Passing() const { return PassingKey(m, Unit); }

    FrameMeasures m;
};

TEST_F(LooseTest, TwoTonesAloneInTheirBandsAreTheirKey)
{
    EXPECT_EQ(Passing(), Five);
    for (int other = 0; other < 4; ++other) {
        Key(1e9f, 1e9f);
        m.tone[Low] = 0;
        m.tone[other] = 1e9f;
        EXPECT_EQ(KeyTones[static_cast<std::size_t>(Passing())].Key, "2580"[other]) << other;
    }
}

// Each tone must hold 40 % of its group's band: a frame of broadband noise
// with a key in it passes while the key still stands out there.
TEST_F(LooseTest, EachToneHoldsFortyPercentOfItsGroupsBand)
{
    m.lowBand = 1e9f / 0.4f * 0.999f;
    EXPECT_EQ(Passing(), Five);
    m.lowBand = 1e9f / 0.4f * 1.001f;
    EXPECT_EQ(Passing(), -1);
    Key(1e9f, 1e9f);
    m.highBand = 1e9f / 0.4f * 1.001f;
    EXPECT_EQ(Passing(), -1);
}

// And 15 % of the keys' band beside the other tone, so that a frame of a
// voice with two harmonics in the groups and more elsewhere is no key.
TEST_F(LooseTest, EachToneHoldsFifteenPercentOfTheKeysBandBesideTheOther)
{
    m.wideBand = 2e9f + 1e9f / 0.15f - 1e9f - 1e7f;
    EXPECT_EQ(Passing(), Five);
    m.wideBand = 2e9f + 1e9f / 0.15f - 1e9f + 1e7f;
    EXPECT_EQ(Passing(), -1);
}

// Every other tone of the group at most half the key's: a chord is no key.
TEST_F(LooseTest, AnotherToneOfTheGroupAtMoreThanHalfBlocksIt)
{
    m.tone[2] = 0.5e9f;  // 852 Hz at half of 770 Hz
    EXPECT_EQ(Passing(), Five);
    m.tone[2] = 0.5001e9f;
    EXPECT_EQ(Passing(), -1);
    m.tone[2] = 0;
    m.tone[6] = 0.5001e9f;  // 1477 Hz beside 1336 Hz
    EXPECT_EQ(Passing(), -1);
}

// The weaker tone at most 9 dB below the stronger.
TEST_F(LooseTest, TonesMoreThanNineDecibelsApartAreNoKey)
{
    const auto weaker = static_cast<float>(1e9 * std::pow(10.0, -0.9));
    Key(weaker * 1.001f, 1e9f);
    EXPECT_EQ(Passing(), Five);
    Key(1e9f, weaker * 1.001f);
    EXPECT_EQ(Passing(), Five);
    Key(weaker * 0.999f, 1e9f);
    EXPECT_EQ(Passing(), -1);
    Key(1e9f, weaker * 0.999f);
    EXPECT_EQ(Passing(), -1);
}

// Each tone above a sine at -60 dBFS.
TEST_F(LooseTest, EachToneStandsAboveMinusSixtyDecibels)
{
    const auto floor = static_cast<float>(Unit * 1e-6);
    Key(floor * 1.01f, floor * 1.01f);
    EXPECT_EQ(Passing(), Five);
    Key(floor * 1.01f, floor * 0.99f);
    EXPECT_EQ(Passing(), -1);
}

}  // namespace
}  // namespace tonehark
