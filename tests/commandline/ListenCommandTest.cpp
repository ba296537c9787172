// Listening without a window against the scripted input layer: the keys as
// they are heard, and every way the capture ends.

#include "commandline/DeviceNames.h"
#include "commandline/ListenCommand.h"
#include "tests/support/ScriptedWaveIn.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <optional>
#include <sstream>

namespace tonehark::testing {
namespace {

// A capture of four keys from the second of two inputs, with the keys
// written on one line as they come.
struct Listening {
    Listening()
    {
        api.devices = {{"Default input"}, {"card: pcm"}};
        devices.entries = {{"Default input", 0}, {"card: pcm", 1}};
        devices.select(1);
        // Then 0.3 s of silence, in which the last key is judged.
        std::vector<std::int16_t> sound = GenerateDtmf("159#", DtmfOptions{});
        sound.resize(sound.size() + 3 * 11025 / 10, 0);
        for (std::size_t at = 0; at + BlockSamples <= sound.size(); at += BlockSamples) {
            api.blocks.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                    sound.begin() + static_cast<std::ptrdiff_t>(at + BlockSamples));
        }
        blocks = static_cast<std::int64_t>(api.blocks.size());
    }

    int listen() { return RunListen(api, devices, keys, messages, stop); }

    static constexpr int BlockSamples = 512;
    ScriptedWaveIn api;
    DeviceNames devices;
    std::int64_t blocks = 0;
    std::ostringstream out;
    KeyStream stream{out};
    TextKeyOutput keys{stream, TextKeyFormat{}};
    std::ostringstream err;
    ErrorLines messages{err};
    StopRequest stop;
};

TEST(ListenCommandTest, KeysAreWrittenAsTheyAreHeardUntilTheStop)
{
    Listening t;
    ScriptedWaveIn& api = t.api;
    std::string writtenWhenTheBlocksRanOut;
    api.onWait = [&] {
        if (api.blocks.empty() && !t.stop.requested()) {
            writtenWhenTheBlocksRanOut = t.out.str();
            t.stop.request(SIGTERM);
        }
    };
    EXPECT_EQ(t.listen(), ListenStopped);
    EXPECT_EQ(writtenWhenTheBlocksRanOut, "159#") << "written before the capture ended";
    EXPECT_EQ(t.out.str(), "159#\n");
    EXPECT_EQ(t.err.str(), "");
    EXPECT_EQ(api.openedDevices, (std::vector<UINT>{1}));  // the entry selected
    EXPECT_EQ(api.count("close"), 1);
    EXPECT_FALSE(api.openHandle.has_value());
}

struct ListenEnd {
    const char* name;
    std::function<void(Listening&)> arrange;
    int status;
    std::string err;
    bool started;     // capture began
    std::string out;  // the keys written
};

void PrintTo(const ListenEnd& c, std::ostream* os)
{
    *os << c.name;
}

class ListenEndsTest : public ::testing::TestWithParam<ListenEnd> {};

TEST_P(ListenEndsTest, WithTheReasonAndItsStatus)
{
    Listening t;
    GetParam().arrange(t);
    EXPECT_EQ(t.listen(), GetParam().status);
    EXPECT_EQ(t.err.str(), GetParam().err);
    EXPECT_EQ(t.api.count("start "), GetParam().started ? 1 : 0);
    // Only a capture that began has a line of keys.
    EXPECT_EQ(t.out.str(), GetParam().out);
    EXPECT_FALSE(t.api.openHandle.has_value()) << "the device is left open";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ListenEndsTest,
    ::testing::Values(
        ListenEnd{"InputStops", [](Listening& t) { t.api.afterBlocks = WaitResult::Failed; }, ListenFailed,
                "tonehark: Audio input stopped: the device was unplugged\n", true, "159#\n"},
        ListenEnd{"NoSoundComes", [](Listening& t) { t.api.blocks.clear(); }, ListenFailed,
                "tonehark: Audio input stopped: no sound arrived for 10 seconds\n", true, "\n"},
        // Named as the list names it, with the layer's reason; the window
        // keeps its own message.
        ListenEnd{"InputDoesNotOpen", [](Listening& t) { t.api.failingOpens = 1; }, ListenFailed,
                "tonehark: cannot open the input 'card: pcm': Device or resource busy\n", false, ""},
        // While a block is awaited, the stop is looked for between slices
        // of the wait, which are long enough not to cut the wait for a
        // block (46 ms) in two.
        ListenEnd{"StopWhileABlockIsAwaited",
                [](Listening& t) {
                    t.api.blocks.clear();
                    t.api.onWait = [&t] {
                        EXPECT_EQ(t.api.waitTimeouts.back(), std::chrono::milliseconds(200));
                        if (t.api.waitTimeouts.size() == 3) {
                            t.stop.request(SIGTERM);
                        }
                    };
                },
                ListenStopped, "", true, "\n"},
        ListenEnd{"StopBeforeTheCapture", [](Listening& t) { t.stop.request(SIGINT); }, ListenStopped, "", false, ""},
        // A stream that fails without saying why: no cause to name.
        ListenEnd{"KeysCannotBeWritten", [](Listening& t) { t.out.setstate(std::ios::badbit); }, ListenFailed,
                "tonehark: cannot write the keys to standard output\n", true, ""}),
    [](const ::testing::TestParamInfo<ListenEnd>& info) { return std::string(info.param.name); });

TEST(DeviceNamesTest, FindsANameAsListedOrAsShownEscaped)
{
    DeviceNames devices;
    devices.addEntry("Default input", 0);
    devices.addEntry("USB\x1b audio", 3);
    EXPECT_EQ(devices.find("Default input"), 0);
    EXPECT_EQ(devices.find("USB\x1b audio"), 1);
    EXPECT_EQ(devices.find("USB\\e audio"), 1);
    EXPECT_EQ(devices.find("default input"), std::nullopt);
    devices.select(1);
    EXPECT_EQ(devices.selectedDevice(), 3u);
    devices.clear();
    EXPECT_EQ(devices.selectedDevice(), std::nullopt);
}

struct SelectCase {
    const char* what;
    std::string name;
    std::optional<int> selected;  // the entry selected; nothing: refused
    int entries;                  // afterwards
};

void PrintTo(const SelectCase& c, std::ostream* out)
{
    *out << c.what;
}

class SelectInputTest : public ::testing::TestWithParam<SelectCase> {};

// The list shows two inputs; the layer also knows them, and others, by
// their ALSA names.
TEST_P(SelectInputTest, ByTheListsNameOrAnyNameTheLayerKnows)
{
    ScriptedWaveIn api;
    api.devices = {{"Default input"}, {"USB Audio Device (hw:1,0)"}, {"Busy card (hw:2,0)", 0}};
    api.otherNames = {{"default", 0}, {"hw:1,0", 1}, {"plughw:1", 1}, {"hw:2,0", 2}, {"pulse", 3}};
    DeviceNames devices;
    devices.entries = {{"Default input", 0}, {"USB Audio Device (hw:1,0)", 1}};
    devices.select(0);

    EXPECT_EQ(SelectInput(api, devices, GetParam().name), GetParam().selected.has_value());
    EXPECT_EQ(devices.selected, GetParam().selected.value_or(0));
    EXPECT_EQ(devices.count(), GetParam().entries);
    if (devices.count() > 2) {
        EXPECT_EQ(devices.entries.back().name, GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SelectInputTest,
    ::testing::Values(SelectCase{"AsListed", "USB Audio Device (hw:1,0)", 1, 2},
                      SelectCase{"AlsaNameOfAnEntry", "hw:1,0", 1, 2},
                      SelectCase{"OtherAlsaNameOfAnEntry", "plughw:1", 1, 2},
                      SelectCase{"TheDefault", "default", 0, 2},
                      SelectCase{"ListedByTheLayerWithoutAnEntry", "hw:2,0", 2, 3},
                      SelectCase{"NotListedAtAll", "pulse", 2, 3},
                      SelectCase{"Unknown", "hw:7,0", std::nullopt, 2},
                      SelectCase{"ListedNameInAnotherCase", "default input", std::nullopt, 2}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
