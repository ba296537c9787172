// The ALSA layer's names for its devices on a private ALSA configuration
// (no sound server, no sound card): two inputs of one description are listed
// apart, and an input is found by any ALSA name of it, also one that the
// list does not show.

#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/PrivateAlsaConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

constexpr WAVEFORMATEX Mono16{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};

// An input that gives silence, under the description given.
std::string SilentInput(const std::string& pcm, const std::string& description)
{
    return "pcm." + pcm + " { type file slave.pcm null file \"/dev/null\" infile \"/dev/zero\" format raw " +
           "hint { show on description \"" + description + "\" } }\n";
}

class AlsaNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(alsa.dir().empty());
        alsa.use("pcm.!default { type null }\n" + SilentInput("usb_a", "USB Audio Device") +
                 SilentInput("usb_b", "USB Audio Device"));
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> listed;
        const UINT count = api.waveInGetNumDevs();
        for (UINT device = 0; device < count; ++device) {
            WAVEINCAPSA caps{};
            api.waveInGetDevCapsA(device, &caps, sizeof caps);
            listed.emplace_back(caps.szPname);
        }
        return listed;
    }

    std::optional<UINT> find(const std::string& name)
    {
        UINT device = 99;
        if (api.waveInFindDevice(name, &device) != MMSYSERR_NOERROR) {
            EXPECT_EQ(device, 99u) << "written on failure";
            return std::nullopt;
        }
        return device;
    }

    PrivateAlsaConfig alsa;
    AlsaWaveIn api;
};

TEST_F(AlsaNames, TwoInputsOfOneDescriptionAreListedApart)
{
    const std::vector<std::string> listed = names();
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], "Default input");
    const auto a = std::find(listed.begin(), listed.end(), "USB Audio Device (usb_a)");
    const auto b = std::find(listed.begin(), listed.end(), "USB Audio Device (usb_b)");
    EXPECT_NE(a, listed.end());
    EXPECT_NE(b, listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "USB Audio Device"), listed.end());
    EXPECT_EQ(api.waveInNoAnswer(), "");
}

TEST_F(AlsaNames, AnInputIsFoundByItsAlsaNameAndOneNotListedIsAdded)
{
    const std::vector<std::string> listed = names();
    ASSERT_EQ(find("default"), 0u);
    const std::optional<UINT> b = find("usb_b");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(listed.at(*b), "USB Audio Device (usb_b)");

    // "null" is defined by ALSA's own configuration but left out of the
    // list as a helper: found, it is listed after the others, under its
    // ALSA name, and stays there when the list is made afresh.
    const std::optional<UINT> null = find("null");
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(*null, listed.size());
    EXPECT_EQ(find("null"), null);
    const std::vector<std::string> again = names();
    ASSERT_EQ(again.size(), listed.size() + 1);
    EXPECT_EQ(again.back(), "null");
    WAVEINCAPSA caps{};
    ASSERT_EQ(api.waveInGetDevCapsA(*null, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u);

    // No card here: its names stand for nothing; nor does an unknown name.
    for (const char* unknown : {"hw:0,0", "plughw:1", "hw:CARD=Device,DEV=0", "no_such_input", ""}) {
        EXPECT_EQ(find(unknown), std::nullopt) << unknown;
    }
}

TEST_F(AlsaNames, AHandleTellsTheDeviceItOpenedAlsoForTheMapper)
{
    names();
    const std::optional<UINT> b = find("usb_b");
    ASSERT_TRUE(b.has_value());
    for (const UINT device : {*b, WAVE_MAPPER}) {
        HWAVEIN handle = 0;
        ASSERT_EQ(api.waveInOpen(&handle, device, &Mono16, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        UINT opened = 99;
        EXPECT_EQ(api.waveInGetID(handle, &opened), MMSYSERR_NOERROR);
        // The mapper takes the first input that opens: the default one.
        EXPECT_EQ(opened, device == WAVE_MAPPER ? 0u : *b);
        EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
        EXPECT_EQ(api.waveInGetID(handle, &opened), MMSYSERR_INVALHANDLE);
    }
}

}  // namespace
}  // namespace tonehark::testing
