/*
 * InitDevices fills the device box from the wave-in layer: it clears the box, asks for the device
 * count once, then queries each device's caps in ascending order. Only devices whose formats
 * include mono 16-bit at 11025 Hz get an entry, tied to their device number, and the first entry
 * is selected. With no such device it shows a Stop message and returns false; devices that did not
 * answer lead to a message saying why.
 */
#include "capture/DeviceList.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/ScriptedWaveIn.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tonehark::testing {
namespace {

using Device = ScriptedWaveIn::Device;
using Entry = ListDeviceBox::Entry;

struct ListCase {
    const char* what;
    std::vector<Device> devices;
    std::vector<Entry> expected;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.what;
}

class InitDevicesLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(InitDevicesLists, TheDevicesWithTheFormatTiedToTheirNumbers)
{
    ScriptedWaveIn api;
    api.devices = GetParam().devices;
    ListDeviceBox box;
    // A stale entry that must be gone afterwards, showing the box is cleared first.
    box.addEntry("left over", 9);
    RecordedMessages messages;

    // True means at least one entry was added.
    ASSERT_TRUE(InitDevices(api, box, messages));

    EXPECT_EQ(box.entries, GetParam().expected);
    EXPECT_EQ(box.selected, 0);
    // selectedDevice is the device number of the first entry, not its position.
    EXPECT_EQ(box.selectedDevice(), GetParam().expected.front().device);
    EXPECT_TRUE(messages.shown.empty());
    // The count is asked for exactly once.
    EXPECT_EQ(api.numDevsCalls, 1);
}

constexpr DWORD Mono16Flag = WAVE_FORMAT_1M16;

// Entries keep their device numbers across gaps (Headset is 2); a device qualifies when its flags
// contain the mono flag, alone or combined; duplicate names stay as separate entries; a device
// whose caps query fails is left out; names come through byte for byte, including 31-byte and
// UTF-8 ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitDevicesLists,
    ::testing::Values(
        ListCase{"SecondLacksTheFormat",
                 {{"Mic", Mono16Flag}, {"Line", WAVE_FORMAT_4S16}, {"Headset", Mono16Flag | WAVE_FORMAT_4S16}},
                 {{"Mic", 0}, {"Headset", 2}}},
        ListCase{"OnlyTheLastOfFour",
                 {{"A", 0}, {"B", WAVE_FORMAT_1S16}, {"C", WAVE_FORMAT_1M08}, {"D", Mono16Flag}},
                 {{"D", 3}}},
        ListCase{"SameNames", {{"USB Audio", Mono16Flag}, {"USB Audio", Mono16Flag}}, {{"USB Audio", 0}, {"USB Audio", 1}}},
        ListCase{"FailedQueryIsLeftOut",
                 {{"Broken", Mono16Flag, true}, {"Mic", Mono16Flag}},
                 {{"Mic", 1}}},
        ListCase{"LongestNameWhole",
                 {{"Thirty-one bytes long, exactly.", Mono16Flag}},
                 {{"Thirty-one bytes long, exactly.", 0}}},
        ListCase{"Utf8Name", {{"Mikrofon f\xC3\xBCr Stra\xC3\x9F" "e", Mono16Flag}}, {{"Mikrofon f\xC3\xBCr Stra\xC3\x9F" "e", 0}}}),
    [](const auto& info) { return std::string(info.param.what); });

struct NoneCase {
    const char* what;
    std::vector<Device> devices;
};

void PrintTo(const NoneCase& c, std::ostream* out)
{
    *out << c.what;
}

class InitDevicesWithNone : public ::testing::TestWithParam<NoneCase> {};

// Returning false tells the program to end.
TEST_P(InitDevicesWithNone, SaysSoAndAsksTheProgramToEnd)
{
    ScriptedWaveIn api;
    api.devices = GetParam().devices;
    ListDeviceBox box;
    RecordedMessages messages;

    EXPECT_FALSE(InitDevices(api, box, messages));

    // Nothing is added and nothing is selected.
    EXPECT_TRUE(box.entries.empty());
    EXPECT_FALSE(box.selected.has_value());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              (RecordedMessages::Message{"You have no audio input devices!", "Ack!", MessageIcon::Stop}));
}

// No devices, devices with only other formats, or devices whose queries all fail all count as
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitDevicesWithNone,
    ::testing::Values(NoneCase{"NoDeviceAtAll", {}},
                      NoneCase{"StereoOrEightBitOrOtherRatesOnly",
                               {{"Stereo", WAVE_FORMAT_1S16}, {"8-bit", WAVE_FORMAT_1M08},
                                {"22 kHz", WAVE_FORMAT_2M16 | WAVE_FORMAT_4M16}}},
                      NoneCase{"EveryQueryFails", {{"Gone", Mono16Flag, true}}}),
    [](const auto& info) { return std::string(info.param.what); });

// Devices that did not answer the layer in time are listed without formats,
// so they get no entry: the user is told why, instead of being told that
// there are no devices, and with other devices listed, too.
struct NoAnswerCase {
    // Label for the test output.
    const char* what;
    std::vector<Device> devices;
    // Whether an entry is expected, and so whether InitDevices returns true.
    bool listed;
    // The single message expected.
    RecordedMessages::Message message;
};

void PrintTo(const NoAnswerCase& c, std::ostream* out)
{
    *out << c.what;
}

class InitDevicesWithoutAnswer : public ::testing::TestWithParam<NoAnswerCase> {};

TEST_P(InitDevicesWithoutAnswer, TellsWhyInputsAreMissing)
{
    ScriptedWaveIn api;
    api.devices = GetParam().devices;
    // The shown messages start from this reason with its first letter capitalised, as the expected
    // texts show.
    api.noAnswer = "the sound server does not answer";
    ListDeviceBox box;
    RecordedMessages messages;

    // True only when some device answered with the format.
    EXPECT_EQ(InitDevices(api, box, messages), GetParam().listed);
    EXPECT_EQ(box.selected.has_value(), GetParam().listed);
    // Exactly one message either way: Stop when nothing is listed, Exclamation when some inputs
    // are.
    EXPECT_EQ(messages.shown, std::vector<RecordedMessages::Message>{GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitDevicesWithoutAnswer,
    ::testing::Values(NoAnswerCase{"NoneListed",
                                   {{"Default input", 0}, {"Server input", 0}},
                                   false,
                                   {"The sound server does not answer!", "Ack!", MessageIcon::Stop}},
                      NoAnswerCase{"SomeListed",
                                   {{"Default input", 0}, {"USB Audio Device (hw:1,0)", Mono16Flag}},
                                   true,
                                   {"The sound server does not answer: only the inputs that answered are listed.",
                                    "Ack!", MessageIcon::Exclamation}}),
    [](const auto& info) { return std::string(info.param.what); });

// Only the layer calls are logged: the count, then one caps query for each device number from 0
// up.
TEST(InitDevices, AsksForEachDeviceOnceInAscendingOrder)
{
    ScriptedWaveIn api;
    api.devices = {{"A", Mono16Flag}, {"B", 0}, {"C", Mono16Flag}};
    ListDeviceBox box;
    RecordedMessages messages;
    InitDevices(api, box, messages);
    EXPECT_EQ(api.calls, (std::vector<std::string>{"numdevs", "caps 0", "caps 1", "caps 2"}));
    // The box is cleared once, before any entry is added.
    EXPECT_EQ(box.clears, 1);
}

}  // namespace
}  // namespace tonehark::testing
