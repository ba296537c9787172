#include "capture/alsa/DeviceName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tonehark::testing {
namespace {

struct CutCase {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.what;
}

class CutUtf8Test : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUtf8Test, CutsOnACharacterBoundary)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(CutUtf8(c.text, c.maxBytes), c.expected);
}

// "\xC3\xA9" is a 2-byte character, "\xE2\x82\xAC" 3 and "\xF0\x9F\x8E\xA4" 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutUtf8Test,
    ::testing::Values(CutCase{"Short", "Mic", 31, "Mic"}, CutCase{"Ascii", "abcdef", 4, "abcd"},
                      CutCase{"TwoByteSplit", "ab\xC3\xA9", 3, "ab"},
                      CutCase{"TwoByteFits", "ab\xC3\xA9", 4, "ab\xC3\xA9"},
                      CutCase{"ThreeByteAfterOne", "a\xE2\x82\xAC", 2, "a"},
                      CutCase{"ThreeByteAfterTwo", "a\xE2\x82\xAC", 3, "a"},
                      CutCase{"FourByteSplit", "a\xF0\x9F\x8E\xA4z", 4, "a"},
                      CutCase{"FourByteFits", "a\xF0\x9F\x8E\xA4z", 5, "a\xF0\x9F\x8E\xA4"},
                      CutCase{"Empty", "", 0, ""}, CutCase{"NothingFits", "\xC3\xA9", 1, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DeviceDisplayName, KeepsA31ByteNameWholeAndCutsLongerOnes)
{
    const std::string name31(31, 'x');
    EXPECT_EQ(DeviceDisplayName(name31), name31);
    EXPECT_EQ(DeviceDisplayName(name31 + "y"), name31);
    // 30 ASCII bytes, then a 2-byte character that would end at byte 32.
    const std::string name30(30, 'x');
    EXPECT_EQ(DeviceDisplayName(name30 + "\xC3\xA9"), name30);
}

TEST(DeviceDisplayName, TakesTheFirstLineWithoutSurroundingBlanks)
{
    EXPECT_EQ(DeviceDisplayName("  HDA Intel PCH, ALC892 Analog\nFront microphone"), "HDA Intel PCH, ALC892 Analog");
    EXPECT_EQ(DeviceDisplayName(" \t \n"), "");
}

}  // namespace
}  // namespace tonehark::testing
