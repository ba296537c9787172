// The ALSA layer and the capture loop on real audio: a private sound server
// plays into a null sink, and its monitor is captured as an input device.

#include "capture/AlsaWaveIn.h"
#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/ToneGenerator.h"
#include "tests/support/VirtualInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

constexpr double BlockSeconds = BlockSamples / SampleRate;

class RealAudio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(input.ok()) << input.error(); }

    // The device number of the monitor in the layer's list.
    std::optional<UINT> monitorDevice()
    {
        const UINT count = api.waveInGetNumDevs();
        for (UINT d = 0; d < count; ++d) {
            WAVEINCAPSA caps{};
            api.waveInGetDevCapsA(d, &caps, sizeof caps);
            if (input.deviceName() == caps.szPname) {
                return d;
            }
        }
        return std::nullopt;
    }

    // Selects the monitor's entry in the list that InitDevices built.
    void selectMonitor()
    {
        ASSERT_TRUE(InitDevices(api, box, messages));
        const auto it = std::find_if(box.entries.begin(), box.entries.end(),
                                     [&](const auto& e) { return e.name == input.deviceName(); });
        ASSERT_NE(it, box.entries.end());
        box.select(static_cast<int>(it - box.entries.begin()));
    }

    VirtualInput input;  // first: the layer must see the private server
    AlsaWaveIn api;
    ListDeviceBox box;
    RecordedMessages messages;
    MemoryText text;
    MemorySurface surface;
};

TEST_F(RealAudio, DeviceListShowsTheDefaultInputFirstAndTheMonitor)
{
    ASSERT_TRUE(InitDevices(api, box, messages));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_GE(box.entries.size(), 2u);
    EXPECT_EQ(box.entries[0].name, "Default input");
    EXPECT_EQ(box.selectedDevice(), box.entries[0].device);

    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    const auto listed = std::find(box.entries.begin(), box.entries.end(),
                                  ListDeviceBox::Entry{input.deviceName(), *monitor});
    EXPECT_NE(listed, box.entries.end());

    // ALSA's helper plugins are no inputs to choose.
    for (const auto& entry : box.entries) {
        for (const char* helper : {"Discard all samples", "Rate Converter", "Plugin for channel", "JACK",
                                   "Open Sound System", "Plugin using Speex"}) {
            EXPECT_EQ(entry.name.find(helper), std::string::npos) << entry.name;
        }
    }
}

TEST_F(RealAudio, CapsOfTheMonitorOfferMono16BitAt11025Hz)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    WAVEINCAPSA caps{};
    ASSERT_EQ(api.waveInGetDevCapsA(*monitor, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u);
    EXPECT_EQ(api.waveInGetDevCapsA(api.waveInGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(RealAudio, DecodesAllSixteenKeysLive)
{
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    const std::string keys = ShuffledKeys(11);
    const std::vector<std::int16_t> sound = GenerateDtmf(keys, DtmfOptions{});
    const double seconds = static_cast<double>(sound.size()) / SampleRate;

    CaptureLoop* running = nullptr;
    int blocks = 0;
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               // Capture the whole sequence and a second more.
                               if (++blocks * BlockSeconds > seconds + 1.0) {
                                   running->CloseDevice();
                                   running->requestEnd();
                               }
                           }});
    running = &loop;
    loop.BaseLine = 81;
    loop.BarScale = 100;
    loop.audioFFT().BuildReverseTable();

    input.play(sound);
    loop.Start_Click();

    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
    EXPECT_EQ(text.value, " " + keys);
    EXPECT_TRUE(input.waitPlayed(5s));
    EXPECT_GT(surface.clears, 0);
}

TEST_F(RealAudio, LosingTheServerEndsCaptureWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    text.value = " 42";
    int blocks = 0;
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               if (++blocks == 5) {
                                   input.killServer();
                               }
                           }});
    loop.BaseLine = 81;
    loop.BarScale = 100;
    loop.audioFFT().BuildReverseTable();

    const auto started = std::chrono::steady_clock::now();
    loop.Start_Click();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(loop.capturing());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("Audio input stopped: ", 0), 0u) << messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].title, "Woops");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(text.value, " 42");
    EXPECT_LT(took, 20s);
    // The handle is closed: the device was released.
    EXPECT_EQ(api.waveInClose(loop.waveIn()), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace tonehark::testing
