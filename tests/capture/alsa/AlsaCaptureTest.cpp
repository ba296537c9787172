// The ALSA layer and the capture loop on real audio: a private sound server
// plays into a null sink, and its monitor is captured as an input device.

#include "tests/capture/alsa/RealAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(RealAudio, DeviceListShowsTheDefaultInputFirstAndTheMonitor)
{
    // The real ALSA layer must list inputs with no message shown.
    ASSERT_TRUE(InitDevices(api, box, messages));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_GE(box.entries.size(), 2u);
    // The default input comes first and is the one selected.
    EXPECT_EQ(box.entries[0].name, "Default input");
    EXPECT_EQ(box.selectedDevice(), box.entries[0].device);

    // The device number of the null sink's monitor, if the layer lists it.
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    // The monitor must appear under the name the sound input reports, tied to its device number.
    const auto listed = std::find(box.entries.begin(), box.entries.end(),
                                  ListDeviceBox::Entry{input.deviceName(), *monitor});
    EXPECT_NE(listed, box.entries.end());

    // ALSA's helper plugins are no inputs to choose.
    for (const auto& entry : box.entries) {
        // No entry name may contain any of these helper plugins' descriptions.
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
    // Caps are fetched by device number for the monitor.
    ASSERT_EQ(api.waveInGetDevCapsA(*monitor, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u);
    // The device count itself is one past the last number, so it is rejected.
    EXPECT_EQ(api.waveInGetDevCapsA(api.waveInGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

// Opens the device through the layer and queues one block at a time.
TEST_F(RealAudio, BlocksFollowEachOtherWithoutGapsWhileTheReaderIsSlow)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    // A sawtooth 1, 2, ..., 3000, 1, 2, ...: every sample tells its place.
    constexpr int Period = 3000;
    // Two and a half seconds of samples at the capture rate.
    std::vector<std::int16_t> saw(static_cast<std::size_t>(2.5 * SampleRate));
    for (std::size_t i = 0; i < saw.size(); ++i) {
        // Values run 1 to 3000 and none is 0, so the first non-zero sample heard marks where the
        // sound begins.
        saw[i] = static_cast<std::int16_t>(1 + i % Period);
    }

    // The reader opens the device and keeps one block queued at a time.
    BlockReader reader(api, *monitor);
    ASSERT_NE(reader.handle(), 0u);
    // Started before playback, so nothing is lost while the sound begins.
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    input.play(saw);
    std::vector<std::int16_t> heard;
    // 100 blocks of 512 samples are about 4.6 s at 11025 Hz, longer than the sound, so silence
    // follows it.
    for (int turn = 0; turn < 100; ++turn) {
        ASSERT_TRUE(reader.next(heard)) << "turn " << turn;
        // Work slower than the sound at times: the ring keeps what arrives.
        std::this_thread::sleep_for(turn % 8 == 7 ? 150ms : 30ms);
    }

    // The server may cut the first few milliseconds of a new stream; from the
    // first sample heard to the end, nothing may be missing.
    const auto first = std::find_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(first, heard.end()) << "no sound arrived";
    const auto start = static_cast<std::size_t>(first - heard.begin());
    // The first sample heard tells how many were cut: if it is 41, the first 40 of the sawtooth
    // are missing and comparison starts at saw[40].
    const auto skipped = static_cast<std::size_t>(heard[start] - 1);
    // More must remain than the rest of the sound, so the sample after its end exists for the last
    // check.
    ASSERT_GT(heard.size() - start, saw.size() - skipped) << "the sound was not heard to its end";
    for (std::size_t i = skipped; i < saw.size(); ++i) {
        ASSERT_EQ(heard[start + i - skipped], saw[i]) << "sample " << i << " of the sound";
    }
    // The sample right after the sound must be silence.
    EXPECT_EQ(heard[start + saw.size() - skipped], 0);
}

TEST_F(RealAudio, ResetHandsTheQueuedBufferBackAndCloseReleasesTheHandle)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    // PCM, mono, 11025 Hz, 22050 bytes a second, block align 2, 16 bits, no extra bytes.
    constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    HWAVEIN handle = 0;
    ASSERT_EQ(api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(handle, 0u);

    std::array<std::int16_t, BlockSamples> block{};
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(block.data());
    header.dwBufferLength = sizeof block;
    // A header must be prepared before it can be queued.
    EXPECT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), WAVERR_UNPREPARED);
    ASSERT_EQ(api.waveInPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), MMSYSERR_NOERROR);
    // Queued: prepared and in the queue, not yet done.
    EXPECT_EQ(LoadFlags(header), WHDR_PREPARED | WHDR_INQUEUE);
    // The same header cannot be queued twice.
    EXPECT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), WAVERR_STILLPLAYING);

    // Not started: nothing arrives, and a queued buffer keeps the device open.
    EXPECT_EQ(api.waveInWaitDone(handle, &header, 300ms), WaitResult::TimedOut);
    // While the buffer is queued, neither unprepare nor close is allowed.
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, sizeof header), WAVERR_STILLPLAYING);
    EXPECT_EQ(api.waveInClose(handle), WAVERR_STILLPLAYING);

    // Reset returns the buffer: it leaves the queue and is marked done.
    ASSERT_EQ(api.waveInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(LoadFlags(header), WHDR_PREPARED | WHDR_DONE);
    // The done buffer is reported at once.
    EXPECT_EQ(api.waveInWaitDone(handle, &header, 2s), WaitResult::Done);
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);

    // After close the handle is refused by every call.
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(api.waveInStart(handle), MMSYSERR_INVALHANDLE);
    HWAVEIN again = 0;
    ASSERT_EQ(api.waveInOpen(&again, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(again, 0u);
    // A fresh open gets a new handle; the closed one is not reused.
    EXPECT_NE(again, handle);
    EXPECT_EQ(api.waveInClose(again), MMSYSERR_NOERROR);
}

TEST_F(RealAudio, WaveMapperOpensAnInputThatDelivers)
{
    // The mapper must pick a real input that delivers blocks.
    BlockReader reader(api, WAVE_MAPPER);
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    std::vector<std::int16_t> heard;
    EXPECT_TRUE(reader.next(heard));
    EXPECT_TRUE(reader.next(heard));
    // Each next appends one block to heard.
    EXPECT_EQ(heard.size(), 2u * BlockSamples);
}

TEST_F(RealAudio, DecodesAllSixteenKeysLive)
{
    // The box selects the monitor, so the loop captures what is played.
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    const std::string keys = ShuffledKeys(11);
    const std::vector<std::int16_t> sound = GenerateDtmf(keys, DtmfOptions{});
    // Length of the sound in seconds, for the stop condition.
    const double seconds = static_cast<double>(sound.size()) / SampleRate;

    // The pump lambda needs the loop built after it; the pointer is set before Start.
    CaptureLoop* running = nullptr;
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               // Capture the whole sequence and a second more
                               // (each block drawn clears the surface).
                               if (surface.clears * BlockSeconds > seconds + 1.0) {
                                   running->CloseDevice();
                                   running->requestEnd();
                               }
                           }});
    running = &loop;
    PrepareForCapture(loop);

    input.play(sound);
    loop.Start_Click();

    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
    // All keys must be decoded in order after the leading space.
    EXPECT_EQ(text.value, " " + keys);
    // Playback must finish within five seconds.
    EXPECT_TRUE(input.waitPlayed(5s));
    EXPECT_GT(surface.clears, 0);
}

TEST_F(RealAudio, LosingTheServerEndsCaptureWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    text.value = " 42";
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               // After the fifth block the server is killed; no Close follows, so
                               // the loop must end by itself.
                               if (surface.clears == 5) {
                                   input.killServer();
                               }
                           }});
    PrepareForCapture(loop);

    const auto started = std::chrono::steady_clock::now();
    loop.Start_Click();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(loop.capturing());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("Audio input stopped: ", 0), 0u) << messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].title, "Woops");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(text.value, " 42");
    // Ending must come within this bound, not hang on the lost server.
    EXPECT_LT(took, 20s);
    // The handle is closed: the device was released.
    EXPECT_EQ(api.waveInClose(loop.waveIn()), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace tonehark::testing
