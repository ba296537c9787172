#include "analysis/KeyDetector.h"
#include "tests/support/StringText.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>

namespace tonehark {
namespace {

// Hand-made spectra: the energy lies only in the bins that a case names.
class KeyDetectorTest : public ::testing::Test {
protected:
    void Block(std::initializer_list<std::pair<int, float>> realBins, float bin0 = 0)
    {
        out.fill(0);
        imag.fill(0);
        out[0] = bin0;
        for (auto [bin, value] : realBins) out[bin] = value;
        detector.DetectKeys(out, imag, text);
    }
    // Both tones of a key, clearly above any threshold of a quiet block.
    void Key(int low, int high, float value = 10000) { Block({{low, value}, {high, value}}); }
    void Silence() { Block({}); }

    Spectrum out{};
    Spectrum imag{};
    KeyDetector detector;
    testing::StringText text;
};

TEST_F(KeyDetectorTest, ThresholdRoundsHalvesToEven)
{
    const std::pair<float, std::int32_t> cases[] = {
        {0, 0}, {1, 2}, {9, 4}, {25, 8}, {49, 10}, {-49, 10}, {16, 6}, {16777216, 6144},
    };
    for (auto [bin0, expected] : cases) {
        Block({}, bin0);
        EXPECT_EQ(detector.threshold(), expected) << "bin 0 = " << bin0;
    }
}

TEST_F(KeyDetectorTest, FirstKeyGoesBehindTheInitialSpace)
{
    Key(71, 123);
    EXPECT_EQ(text.value, " 5");
}

TEST_F(KeyDetectorTest, AllZeroSpectrumPassesNothingAndClearsEveryLatch)
{
    Key(71, 123);
    Key(65, 113);
    Silence();
    EXPECT_EQ(detector.threshold(), 0);
    EXPECT_EQ(text.value, " 51");
    for (std::int16_t latch : detector.keyLatch()) EXPECT_EQ(latch, 0);
}

TEST_F(KeyDetectorTest, LevelEqualToThresholdDoesNotPass)
{
    // bin 0 = 16 gives a threshold of 6; sqrt(36) is exactly 6.
    Block({{71, 36}, {123, 100}}, 16);
    EXPECT_EQ(text.value, " ");
    Block({{71, 36.01f}, {123, 100}}, 16);
    EXPECT_EQ(text.value, " 5");
}

TEST_F(KeyDetectorTest, OneToneAloneDoesNotPassAndClearsTheLatch)
{
    Key(71, 123);
    Block({{71, 10000}});
    EXPECT_EQ(detector.keyLatch()[5], 0);
    Key(71, 123);
    EXPECT_EQ(text.value, " 55");
}

TEST_F(KeyDetectorTest, HeldKeyIsAppendedOnceAndAgainOnlyAfterABlockWithout)
{
    for (int i = 0; i < 10; ++i) Key(79, 136);
    EXPECT_EQ(text.value, " 9");
    Silence();
    Key(79, 136);
    EXPECT_EQ(text.value, " 99");
}

TEST_F(KeyDetectorTest, KeysPassingTogetherAreAppendedInTableOrder)
{
    Block({{65, 10000}, {113, 10000}, {152, 10000}});
    EXPECT_EQ(text.value, " 1A");
}

TEST_F(KeyDetectorTest, ClearedTextGetsAHeldKeyOnlyAfterItWasReleased)
{
    Key(88, 152);
    text.value = " ";
    Key(88, 152);
    EXPECT_EQ(text.value, " ");
    Silence();
    Key(88, 152);
    EXPECT_EQ(text.value, " D");
}

TEST_F(KeyDetectorTest, TypedTextStaysAndKeysGoBehindIt)
{
    text.value = "call 555-";
    Key(65, 136);
    EXPECT_EQ(text.value, "call 555-3");
}

TEST_F(KeyDetectorTest, KeyZeroReadsThePartnersAt935And900)
{
    Block({{935, 10000}, {900, 10000}});
    EXPECT_EQ(text.value, " 0");
    Silence();
    Block({{936, 10000}, {901, 10000}});
    EXPECT_EQ(text.value, " 0");
}

TEST_F(KeyDetectorTest, EnergyInTheImaginaryPartAlonePassesNoKey)
{
    out.fill(0);
    imag.fill(0);
    imag[71] = imag[952] = imag[123] = imag[900] = 10000;
    detector.DetectKeys(out, imag, text);
    EXPECT_EQ(text.value, " ");
}

TEST_F(KeyDetectorTest, ThresholdZeroPassesAnyNonZeroRealPartInEachPair)
{
    Block({{958, 0.001f}, {113, -0.001f}});
    EXPECT_EQ(detector.threshold(), 0);
    EXPECT_EQ(text.value, " 1");
}

TEST(ToneBands, EachToneIsLookedForWithinItsToleranceAroundItsNominalFrequency)
{
    const std::array<ToneBand, 4> low{{{63, 66}, {70, 73}, {77, 81}, {85, 89}}};
    const std::array<ToneBand, 4> high{{{110, 115}, {121, 127}, {134, 140}, {148, 155}}};
    EXPECT_EQ(LowGroupBands(), low);
    EXPECT_EQ(HighGroupBands(), high);
}

// A tone counts wherever in its band it lies, and not one bin beyond: "5" with
// a trace at its table bins (threshold 0) and its energy at a band edge.
TEST_F(KeyDetectorTest, ToneAtTheEdgeOfItsBandCountsAndOneBinBeyondDoesNot)
{
    const struct {
        int lowBin, highBin;
        const char* expected;
    } cases[] = {
        {73, 127, " 5"},   // the upper edges of 70-73 and 121-127
        {70, 121, " 5"},   // the lower edges
        {74, 127, " "},    // the low tone just above its band
        {73, 128, " "},    // the high tone just above its band
        {69, 120, " "},    // both just below
    };
    for (const auto& c : cases) {
        text.value = " ";
        out.fill(0);
        imag.fill(0);
        out[71] = out[123] = 1;
        imag[c.lowBin] = imag[c.highBin] = 10000;
        detector.DetectKeys(out, imag, text);
        EXPECT_EQ(text.value, c.expected) << "energy at bins " << c.lowBin << " and " << c.highBin;
        Silence();
    }
}

// The energy of a tone is its strongest bin and the two beside it, within
// the band: a bin two away from the strongest adds nothing.
TEST_F(KeyDetectorTest, ToneEnergyIsTheStrongestBinAndItsTwoNeighbours)
{
    // "5": 1e8 at 71 and 123 each. 2e8 more in bins of no band would sink
    // the share to 1/2; in bins 72 and 122, beside the strongest, they count
    // for the tones and the share stays 1.
    Block({{71, 10000}, {123, 10000}, {72, 10000}, {122, 10000}});
    EXPECT_EQ(text.value, " 5");
    Silence();
    // Bins 73 and 125 lie in the bands but two away from the strongest bins:
    // the share is 1/2 and the key does not pass.
    text.value = " ";
    Block({{71, 10000}, {123, 10000}, {73, 10000}, {125, 10000}});
    EXPECT_EQ(text.value, " ");
}

// A key's tone must hold at least half the energy of the strongest tone of its
// group. "2" (697 Hz) and "5" (770 Hz) share the high tone; 770 Hz holds 2e8.
TEST_F(KeyDetectorTest, ToneBelowHalfTheStrongestOfItsGroupDoesNotPass)
{
    auto block = [this](float imag71) {
        out.fill(0);
        imag.fill(0);
        out[65] = 10000;    // 697 Hz: 1e8
        out[71] = 10000;    // 770 Hz: 1e8 + imag71^2
        imag[71] = imag71;
        out[123] = 20000;   // 1336 Hz: 4e8, so that both keys hold enough of the energy
        detector.DetectKeys(out, imag, text);
    };
    block(10000);  // 697 Hz holds exactly half of 770 Hz: both keys pass
    EXPECT_EQ(text.value, " 25");
    Silence();
    text.value = " ";
    block(10001);  // just under half: only "5"
    EXPECT_EQ(text.value, " 5");
}

// A key's two tones must hold at least 65 % of the block's energy. "5" holds
// 2 x 1.69e8; 182 bins of 1e6 elsewhere make the share exactly 0.65, one bin
// more puts it just below.
TEST_F(KeyDetectorTest, TonesHoldingLessThanTheirShareOfTheEnergyDoNotPass)
{
    auto block = [this](int spreadBins) {
        out.fill(0);
        imag.fill(0);
        out[71] = out[123] = 13000;
        for (int bin = 300; bin < 300 + spreadBins; ++bin) imag[bin] = 1000;
        detector.DetectKeys(out, imag, text);
    };
    block(183);
    EXPECT_EQ(text.value, " ");
    block(182);
    EXPECT_EQ(text.value, " 5");
}

}  // namespace
}  // namespace tonehark
