#include "analysis/KeyDetector.h"
#include "tests/support/StringText.h"

#include <gtest/gtest.h>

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

// A strong tone leaks into its neighbours' bins; a key whose tone is not
// within seven tenths of the strongest of its group must not pass, however
// much of the energy it holds.
TEST_F(KeyDetectorTest, ToneWeakerThanSevenTenthsOfItsGroupDoesNotPass)
{
    // "2" holds most of the energy, but bin 71 (split over 71 and its
    // partner 952) has level 150, and 100 < 0.7 x 150.
    Block({{65, 10000}, {123, 10000}, {71, 5625}, {952, 5625}});
    EXPECT_EQ(text.value, " ");
    // With bin 71 at level 134, 100 is above 0.7 x 134: "2" passes.
    Block({{65, 10000}, {123, 10000}, {71, 4500}, {952, 4500}});
    EXPECT_EQ(text.value, " 2");
}

TEST_F(KeyDetectorTest, KeyWhoseTonesCarryLessThanMostOfTheEnergyDoesNotPass)
{
    // Energy spread over 40 other bins: the tones hold well under 65 %.
    auto spread = [this](float toneValue) {
        out.fill(0);
        imag.fill(0);
        out[71] = out[123] = toneValue;
        for (int bin = 300; bin < 340; ++bin) imag[bin] = 1000;
        detector.DetectKeys(out, imag, text);
    };
    spread(3000);  // tones 2 x 9e6 against 4e7 elsewhere
    EXPECT_EQ(text.value, " ");
    spread(10000);  // tones 2 x 1e8 against 4e7 elsewhere
    EXPECT_EQ(text.value, " 5");
}

}  // namespace
}  // namespace tonehark
