// The parts of the ALSA layer that need no device: handles that are no open
// device, bad arguments, and the plugin filter. None of these lists devices.

#include "capture/alsa/AlsaDevices.h"
#include "capture/alsa/AlsaWaveIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace tonehark::testing {
namespace {

// A valid format, so only the argument under test can make an open fail.
constexpr WAVEFORMATEX Mono16{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};

// Pairs a call with a label so a failed expectation says which call it was; calls that take no
// header ignore the WAVEHDR.
struct HandleCall {
    const char* name;
    std::function<MMRESULT(AlsaWaveIn&, HWAVEIN, WAVEHDR&)> call;
};

class InvalidHandle : public ::testing::TestWithParam<HWAVEIN> {};

TEST_P(InvalidHandle, IsRejectedByEveryCall)
{
    // Each call gets a fresh, unprepared header, must return MMSYSERR_INVALHANDLE and must leave
    // dwFlags at 0, so a bad handle never marks a header prepared, queued or done.
    const std::vector<HandleCall> calls{
        {"start", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR&) { return a.waveInStart(h); }},
        {"prepare", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR& w) { return a.waveInPrepareHeader(h, &w, sizeof w); }},
        {"add", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR& w) { return a.waveInAddBuffer(h, &w, sizeof w); }},
        {"unprepare", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR& w) { return a.waveInUnprepareHeader(h, &w, sizeof w); }},
        {"reset", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR&) { return a.waveInReset(h); }},
        {"close", [](AlsaWaveIn& a, HWAVEIN h, WAVEHDR&) { return a.waveInClose(h); }},
    };
    AlsaWaveIn api;
    std::int16_t data[512] = {};
    for (const HandleCall& c : calls) {
        WAVEHDR header{};
        header.lpData = reinterpret_cast<char*>(data);
        header.dwBufferLength = sizeof data;
        EXPECT_EQ(c.call(api, GetParam(), header), MMSYSERR_INVALHANDLE) << c.name;
        EXPECT_EQ(header.dwFlags, 0u) << c.name;
    }
    WAVEHDR header{};
    // Waiting and asking for the failure text also reject the handle: the wait gives
    // WaitResult::Failed, and some failure text is still returned.
    EXPECT_EQ(api.waveInWaitDone(GetParam(), &header, std::chrono::milliseconds(1)), WaitResult::Failed);
    EXPECT_FALSE(api.waveInFailure(GetParam()).empty());
}

// 0 is "no device open"; the others were never handed out.
INSTANTIATE_TEST_SUITE_P(Handles, InvalidHandle, ::testing::Values(0u, 1u, 12345u, 0xFFFFFFFFu));

struct BadFormat {
    const char* what;
    WAVEFORMATEX format;
};

void PrintTo(const BadFormat& c, std::ostream* out)
{
    *out << c.what;
}

class OpenWithBadFormat : public ::testing::TestWithParam<BadFormat> {};

TEST_P(OpenWithBadFormat, FailsAndStoresHandleZero)
{
    AlsaWaveIn api;
    // Seeded with 99 so the test sees that a failed open writes 0 into the handle.
    HWAVEIN handle = 99;
    EXPECT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &GetParam().format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    EXPECT_EQ(handle, 0u);
}

// Each format breaks a single rule: a non-PCM tag, 24 bits, a block align of 4 for a 2-byte frame,
// a byte rate equal to the sample rate, or no channels.
INSTANTIATE_TEST_SUITE_P(
    Formats, OpenWithBadFormat,
    ::testing::Values(BadFormat{"float", {3, 1, 11025, 44100, 4, 32, 0}},
                      BadFormat{"24-bit", {WAVE_FORMAT_PCM, 1, 11025, 33075, 3, 24, 0}},
                      BadFormat{"block align", {WAVE_FORMAT_PCM, 1, 11025, 22050, 4, 16, 0}},
                      BadFormat{"byte rate", {WAVE_FORMAT_PCM, 1, 11025, 11025, 2, 16, 0}},
                      BadFormat{"no channels", {WAVE_FORMAT_PCM, 0, 11025, 0, 0, 16, 0}}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so blanks become underscores and
        // hyphens are dropped: "24-bit" becomes "24bit".
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST(AlsaWaveInArguments, OpenRejectsMissingArgumentsAndCallbacks)
{
    AlsaWaveIn api;
    // A null handle pointer or format gives MMSYSERR_INVALPARAM, and a handle pointer that is
    // given still gets 0.
    EXPECT_EQ(api.waveInOpen(nullptr, 0, &Mono16, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    HWAVEIN handle = 99;
    EXPECT_EQ(api.waveInOpen(&handle, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(handle, 0u);
    handle = 99;
    constexpr DWORD CallbackFunction = 0x00030000;
    // A function callback is refused with MMSYSERR_INVALFLAG, again leaving 0 in the handle.
    EXPECT_EQ(api.waveInOpen(&handle, 0, &Mono16, 0, 0, CallbackFunction), MMSYSERR_INVALFLAG);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(api.waveInGetDevCapsA(0, nullptr, sizeof(WAVEINCAPSA)), MMSYSERR_INVALPARAM);
}

TEST(AlsaPluginFilter, LeavesOutHelpersAndKeepsInputs)
{
    // IsHelperPluginType takes an ALSA plugin type; these types are left out of the input list,
    // while those below, and an empty type, are kept.
    for (const char* helper : {"null", "rate", "jack", "oss", "speex", "upmix", "vdownmix", "dmix", "a52"}) {
        EXPECT_TRUE(IsHelperPluginType(helper)) << helper;
    }
    for (const char* input : {"pulse", "pipewire", "hw", "plug", "dsnoop", "asym", ""}) {
        EXPECT_FALSE(IsHelperPluginType(input)) << input;
    }
}

}  // namespace
}  // namespace tonehark::testing
