/*
 * Checks the naming helpers behind the ALSA input list. CutUtf8 shortens text by bytes without
 * splitting a UTF-8 character. DeviceDisplayName keeps a description's first trimmed line within
 * 31 bytes. NameWithTag and CardDeviceName add an ALSA name in brackets, shortening the
 * description rather than the tag. MakeNamesDistinct tags entries that share a name, and
 * ParseCardPcm reads the card and device from hw and plughw names.
 */
#include "capture/alsa/AlsaDevices.h"
#include "capture/alsa/CardPcm.h"
#include "capture/alsa/DeviceName.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

struct CutCase {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

// Lets gtest print a case by its label instead of dumping its fields.
void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.what;
}

class CutUtf8Test : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUtf8Test, CutsOnACharacterBoundary)
{
    // maxBytes counts bytes: a character whose last byte falls past it is dropped whole, so a lone
    // 2-byte character cut at 1 gives an empty string.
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
    // 31 bytes fit exactly; a 32nd is cut off.
    const std::string name31(31, 'x');
    EXPECT_EQ(DeviceDisplayName(name31), name31);
    EXPECT_EQ(DeviceDisplayName(name31 + "y"), name31);
    // 30 ASCII bytes, then a 2-byte character that would end at byte 32.
    const std::string name30(30, 'x');
    EXPECT_EQ(DeviceDisplayName(name30 + "\xC3\xA9"), name30);
}

TEST(DeviceDisplayName, TakesTheFirstLineWithoutSurroundingBlanks)
{
    // Text after the first newline is dropped and blanks around the line are trimmed; a line of
    // blanks only gives an empty name.
    EXPECT_EQ(DeviceDisplayName("  HDA Intel PCH, ALC892 Analog\nFront microphone"), "HDA Intel PCH, ALC892 Analog");
    EXPECT_EQ(DeviceDisplayName(" \t \n"), "");
}

struct TagCase {
    const char* what;
    std::string name;
    std::string tag;
    std::string expected;
};

void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.what;
}

class NameWithTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(NameWithTagTest, KeepsTheTagWholeWithin31Bytes)
{
    // The description is cut to the bytes left beside " (tag)" and a trailing blank is dropped:
    // "HDA Intel PCH: ALC892 Analog" keeps 22 bytes, ending in a blank, then " (hw:0,0)" makes 30.
    // With no description the bracketed tag stands alone; a tag too long even alone is cut, losing
    // its closing bracket.
    const std::string name = NameWithTag(GetParam().name, GetParam().tag);
    EXPECT_EQ(name, GetParam().expected);
    EXPECT_LE(name.size(), MaxDeviceNameBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameWithTagTest,
    ::testing::Values(TagCase{"Fits", "USB Audio Device", "hw:1,0", "USB Audio Device (hw:1,0)"},
                      TagCase{"NameCut", "HDA Intel PCH: ALC892 Analog", "hw:0,0", "HDA Intel PCH: ALC892 (hw:0,0)"},
                      TagCase{"NoBlankLeftBeforeTheTag", "Stereo Mix on the car deck", "hw:2,0",
                              "Stereo Mix on the car (hw:2,0)"},
                      TagCase{"CutBetweenCharacters", std::string(21, 'x') + "\xC3\xA9", "hw:1,0",
                              std::string(21, 'x') + " (hw:1,0)"},
                      TagCase{"NoName", "", "pulse", "(pulse)"},
                      TagCase{"TagAloneTooLong", "Mic", std::string(40, 't'), "(" + std::string(30, 't')}),
    [](const auto& info) { return std::string(info.param.what); });

struct CardCase {
    const char* what;
    std::string cardName;
    std::string pcmName;
    int card;
    int device;
    std::string expected;
};

void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.what;
}

class CardDeviceNameTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardDeviceNameTest, CarriesTheAlsaNameBesideTheCards)
{
    const CardCase& c = GetParam();
    // The PCM's name follows the card's after ": " only when it differs and all of it fits beside
    // the tag; otherwise the card name stands alone. "USB Audio Device: USB Audio (hw:1,0)" would
    // be 36 bytes, so only "USB Audio Device (hw:1,0)" is kept.
    EXPECT_EQ(CardDeviceName(c.cardName, c.pcmName, c.card, c.device), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardDeviceNameTest,
    ::testing::Values(CardCase{"CardAndDevice", "Webcam C270", "USB Audio", 2, 0, "Webcam C270: USB Audio (hw:2,0)"},
                      CardCase{"DeviceNamedAsTheCard", "USB Audio Device", "USB Audio Device", 1, 0,
                               "USB Audio Device (hw:1,0)"},
                      CardCase{"BothTooLongForTheTag", "USB Audio Device", "USB Audio", 1, 0,
                               "USB Audio Device (hw:1,0)"},
                      CardCase{"SecondDeviceOfACard", "HDA Intel PCH", "ALC892 Alt Analog", 0, 2,
                               "HDA Intel PCH (hw:0,2)"},
                      CardCase{"NoDeviceName", "Loopback", "", 3, 1, "Loopback (hw:3,1)"}),
    [](const auto& info) { return std::string(info.param.what); });

struct DistinctCase {
    const char* what;
    std::vector<AlsaDevice> devices;
    std::vector<std::string> expected;
};

void PrintTo(const DistinctCase& c, std::ostream* out)
{
    *out << c.what;
}

class MakeNamesDistinctTest : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(MakeNamesDistinctTest, GivesEachDeviceANameOfItsOwn)
{
    // Works on a copy, as MakeNamesDistinct renames entries in place.
    std::vector<AlsaDevice> devices = GetParam().devices;
    // Entries sharing a name get their PCM name as tag by the bracket rule; untouched names such
    // as "Mic" stay. A later entry still matching an earlier one is cut to fit " (2)": the third
    // case ends "(in (2)".
    MakeNamesDistinct(devices);
    std::vector<std::string> names;
    for (const AlsaDevice& device : devices) {
        names.push_back(device.name);
        EXPECT_LE(device.name.size(), MaxDeviceNameBytes);
    }
    EXPECT_EQ(names, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeNamesDistinctTest,
    ::testing::Values(
        DistinctCase{"TwoCardsOfOneMake",
                     {{"Default input", "default"},
                      {CardDeviceName("USB Audio Device", "USB Audio", 1, 0), "plughw:1,0", 1, 0},
                      {CardDeviceName("USB Audio Device", "USB Audio", 2, 0), "plughw:2,0", 2, 0}},
                     {"Default input", "USB Audio Device (hw:1,0)", "USB Audio Device (hw:2,0)"}},
        DistinctCase{"ConfiguredInputsOfOneDescription",
                     {{"Radio", "radio_left"}, {"Radio", "radio_right"}, {"Mic", "mic"}},
                     {"Radio (radio_left)", "Radio (radio_right)", "Mic"}},
        DistinctCase{"StillSharedAfterThePcmNames",
                     {{"A very long description of one", "in_a"},
                      {"A very long description of one", "in_b"},
                      {"A very long description (in_a)", "in_c"}},
                     {"A very long description (in_a)", "A very long description (in_b)",
                      "A very long description (in (2)"}},
        DistinctCase{"AlreadyDistinct", {{"Default input", "default"}, {"Mic", "mic"}}, {"Default input", "Mic"}}),
    [](const auto& info) { return std::string(info.param.what); });

struct PcmCase {
    const char* what;
    std::string pcm;
    std::optional<CardPcm> expected;
};

void PrintTo(const PcmCase& c, std::ostream* out)
{
    *out << c.what;
}

class ParseCardPcmTest : public ::testing::TestWithParam<PcmCase> {};

TEST_P(ParseCardPcmTest, TakesTheCardAndDeviceOfHwAndPlughwNames)
{
    // Only hw and plughw names parse. The card comes by position or CARD= and stays text, quotes
    // stripped; the device by position or DEV=, 0 if absent. A third value is allowed; a fourth,
    // an empty or non-number device, a missing card or an unknown key fails.
    EXPECT_EQ(ParseCardPcm(GetParam().pcm), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCardPcmTest,
    ::testing::Values(PcmCase{"Hw", "hw:1,0", CardPcm{"1", 0}}, PcmCase{"PlughwCardOnly", "plughw:1", CardPcm{"1", 0}},
                      PcmCase{"WithSubdevice", "hw:2,3,0", CardPcm{"2", 3}},
                      PcmCase{"ByKeys", "hw:CARD=Device,DEV=1", CardPcm{"Device", 1}},
                      PcmCase{"KeysInAnyOrder", "plughw:DEV=2,CARD=PCH", CardPcm{"PCH", 2}},
                      PcmCase{"Quoted", "hw:\"Device_1\",0", CardPcm{"Device_1", 0}},
                      PcmCase{"Default", "default", std::nullopt}, PcmCase{"Pulse", "pulse", std::nullopt},
                      PcmCase{"SysdefaultIsNoCardPcm", "sysdefault:CARD=1", std::nullopt},
                      PcmCase{"NoArguments", "hw:", std::nullopt},
                      PcmCase{"DeviceNotANumber", "hw:1,x", std::nullopt},
                      PcmCase{"NoCard", "hw:DEV=0", std::nullopt}, PcmCase{"UnknownKey", "hw:CARD=1,FOO=2", std::nullopt},
                      PcmCase{"TrailingComma", "hw:1,", std::nullopt}, PcmCase{"TooManyValues", "hw:1,0,0,0", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
