// The ALSA layer and the capture loop on real audio: a private sound server
// plays into a null sink, and its monitor is captured as an input device.

#include "capture/CaptureLoop.h"
#include "capture/DeviceList.h"
#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/StringText.h"
#include "tests/support/VirtualInput.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
        ASSERT_TRUE(box.selectNamed(input.deviceName())) << input.deviceName() << " is not listed";
    }

    VirtualInput input;  // first: the layer must see the private server
    AlsaWaveIn api;
    ListDeviceBox box;
    RecordedMessages messages;
    StringText text;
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

// Opens the device through the layer and queues one block at a time.
class BlockReader {
public:
    BlockReader(WaveInApi& api, UINT device)
        : Api(api)
    {
        Api.waveInOpen(&Handle, device, &Format, 0, 0, CALLBACK_NULL);
    }
    ~BlockReader()
    {
        Api.waveInReset(Handle);
        Api.waveInClose(Handle);
    }

    HWAVEIN handle() const { return Handle; }

    // The next block of 512 samples; false if it did not come.
    bool next(std::vector<std::int16_t>& samples)
    {
        Header = WAVEHDR{};
        Header.lpData = reinterpret_cast<char*>(Block.data());
        Header.dwBufferLength = sizeof Block;
        Api.waveInPrepareHeader(Handle, &Header, sizeof Header);
        Api.waveInAddBuffer(Handle, &Header, sizeof Header);
        const WaitResult waited = Api.waveInWaitDone(Handle, &Header, 2s);
        Api.waveInUnprepareHeader(Handle, &Header, sizeof Header);
        if (waited != WaitResult::Done || Header.dwBytesRecorded != sizeof Block) {
            return false;
        }
        samples.insert(samples.end(), Block.begin(), Block.end());
        return true;
    }

private:
    static constexpr WAVEFORMATEX Format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    WaveInApi& Api;
    HWAVEIN Handle = 0;
    WAVEHDR Header{};
    std::array<std::int16_t, BlockSamples> Block{};
};

TEST_F(RealAudio, BlocksFollowEachOtherWithoutGapsWhileTheReaderIsSlow)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    // A sawtooth 1, 2, ..., 3000, 1, 2, ...: every sample tells its place.
    constexpr int Period = 3000;
    std::vector<std::int16_t> saw(static_cast<std::size_t>(2.5 * SampleRate));
    for (std::size_t i = 0; i < saw.size(); ++i) {
        saw[i] = static_cast<std::int16_t>(1 + i % Period);
    }

    BlockReader reader(api, *monitor);
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    input.play(saw);
    std::vector<std::int16_t> heard;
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
    const auto skipped = static_cast<std::size_t>(heard[start] - 1);
    ASSERT_GT(heard.size() - start, saw.size() - skipped) << "the sound was not heard to its end";
    for (std::size_t i = skipped; i < saw.size(); ++i) {
        ASSERT_EQ(heard[start + i - skipped], saw[i]) << "sample " << i << " of the sound";
    }
    EXPECT_EQ(heard[start + saw.size() - skipped], 0);
}

TEST_F(RealAudio, ResetHandsTheQueuedBufferBackAndCloseReleasesTheHandle)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    HWAVEIN handle = 0;
    ASSERT_EQ(api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(handle, 0u);

    std::array<std::int16_t, BlockSamples> block{};
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(block.data());
    header.dwBufferLength = sizeof block;
    EXPECT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), WAVERR_UNPREPARED);
    ASSERT_EQ(api.waveInPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(LoadFlags(header), WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(api.waveInAddBuffer(handle, &header, sizeof header), WAVERR_STILLPLAYING);

    // Not started: nothing arrives, and a queued buffer keeps the device open.
    EXPECT_EQ(api.waveInWaitDone(handle, &header, 300ms), WaitResult::TimedOut);
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, sizeof header), WAVERR_STILLPLAYING);
    EXPECT_EQ(api.waveInClose(handle), WAVERR_STILLPLAYING);

    ASSERT_EQ(api.waveInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(LoadFlags(header), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(api.waveInWaitDone(handle, &header, 2s), WaitResult::Done);
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);

    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(api.waveInStart(handle), MMSYSERR_INVALHANDLE);
    HWAVEIN again = 0;
    ASSERT_EQ(api.waveInOpen(&again, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, handle);
    EXPECT_EQ(api.waveInClose(again), MMSYSERR_NOERROR);
}

TEST_F(RealAudio, WaveMapperOpensAnInputThatDelivers)
{
    BlockReader reader(api, WAVE_MAPPER);
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    std::vector<std::int16_t> heard;
    EXPECT_TRUE(reader.next(heard));
    EXPECT_TRUE(reader.next(heard));
    EXPECT_EQ(heard.size(), 2u * BlockSamples);
}

TEST_F(RealAudio, AServerThatDoesNotAnswerIsListedWithoutTheFormatInsteadOfHanging)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(api.waveInNoAnswer(), "");
    input.pauseServer();
    // Every input here goes through the server; they are probed at once, so
    // the list takes one probe's deadline, not one for each.
    const auto listing = std::chrono::steady_clock::now();
    const UINT count = api.waveInGetNumDevs();
    const auto listingTook = std::chrono::steady_clock::now() - listing;
    WAVEINCAPSA caps{};
    const bool listed = *monitor < count && api.waveInGetDevCapsA(*monitor, &caps, sizeof caps) == MMSYSERR_NOERROR;
    const std::string noAnswer = api.waveInNoAnswer();
    input.resumeServer();
    ASSERT_TRUE(listed);
    EXPECT_GE(count, 2u);
    EXPECT_LT(listingTook, AlsaWaveIn::ProbeDeadline + 500ms);
    EXPECT_EQ(input.deviceName(), caps.szPname);
    EXPECT_EQ(caps.dwFormats, 0u);
    EXPECT_EQ(noAnswer, "the sound server does not answer");

    // WAVE_MAPPER does not try the devices whose probe did not answer (here
    // all of them), even once the server answers; with inputs listed, there
    // is still no driver to be had rather than a bad device number.
    constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    HWAVEIN handle = 99;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(handle, 0u);

    // Once it answers again, so does the list, and the device opens without
    // waiting for the probes that were given up.
    ASSERT_EQ(monitorDevice(), monitor);
    EXPECT_EQ(api.waveInNoAnswer(), "");
    ASSERT_EQ(api.waveInGetDevCapsA(*monitor, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u);
    started = std::chrono::steady_clock::now();
    ASSERT_EQ(api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
}

TEST_F(RealAudio, ResetAndCloseReturnAtOnceWhileTheServerIsStopped)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    {
        BlockReader reader(api, *monitor);
        ASSERT_NE(reader.handle(), 0u);
        ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
        std::vector<std::int16_t> heard;
        ASSERT_TRUE(reader.next(heard));

        // The server stops answering with a buffer queued.
        input.pauseServer();
        std::array<std::int16_t, BlockSamples> block{};
        WAVEHDR header{};
        header.lpData = reinterpret_cast<char*>(block.data());
        header.dwBufferLength = sizeof block;
        api.waveInPrepareHeader(reader.handle(), &header, sizeof header);
        api.waveInAddBuffer(reader.handle(), &header, sizeof header);
        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(api.waveInReset(reader.handle()), MMSYSERR_NOERROR);
        EXPECT_EQ(LoadFlags(header) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(api.waveInUnprepareHeader(reader.handle(), &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(api.waveInClose(reader.handle()), MMSYSERR_NOERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
        EXPECT_EQ(api.waveInClose(reader.handle()), MMSYSERR_INVALHANDLE);
    }
    // Once the server answers again, the device opens and delivers as before.
    input.resumeServer();
    BlockReader reader(api, *monitor);
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    std::vector<std::int16_t> heard;
    EXPECT_TRUE(reader.next(heard));
}

TEST_F(RealAudio, AWaiterWakesWhenResetGivesUpOnAStoppedServer)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    BlockReader reader(api, *monitor);
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    std::vector<std::int16_t> heard;
    ASSERT_TRUE(reader.next(heard));

    // While a reset waits for the stopped server, another thread queues a
    // buffer and waits for it: when the reset gives up, the waiter learns of
    // the failure at once instead of sleeping out its timeout.
    input.pauseServer();
    std::array<std::int16_t, BlockSamples> block{};
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(block.data());
    header.dwBufferLength = sizeof block;
    api.waveInPrepareHeader(reader.handle(), &header, sizeof header);
    std::thread resetting([&] { api.waveInReset(reader.handle()); });
    std::this_thread::sleep_for(50ms);
    // Refused if the reset has given up already; the wait then ends at once.
    api.waveInAddBuffer(reader.handle(), &header, sizeof header);
    const auto waiting = std::chrono::steady_clock::now();
    const WaitResult waited = api.waveInWaitDone(reader.handle(), &header, 5s);
    const auto took = std::chrono::steady_clock::now() - waiting;
    resetting.join();
    const std::string failure = api.waveInFailure(reader.handle());
    // Hands the header back before it goes.
    api.waveInReset(reader.handle());
    input.resumeServer();

    EXPECT_EQ(waited, WaitResult::Failed);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(failure, "the input device does not answer");
}

TEST_F(RealAudio, WaveMapperGivesUpInTimeWhenTheServerIsStopped)
{
    ASSERT_GT(api.waveInGetNumDevs(), 0u);
    // Every listed input goes through the stopped server: the attempts give
    // up together within the mapper's bound.
    input.pauseServer();
    constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    HWAVEIN handle = 99;
    const auto started = std::chrono::steady_clock::now();
    api.waveInOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    const auto took = std::chrono::steady_clock::now() - started;
    input.resumeServer();
    EXPECT_LT(took, AlsaWaveIn::MapperDeadline + 500ms);
    EXPECT_EQ(handle, 0u);
}

TEST_F(RealAudio, AnOpenGivenUpWhileTheServerIsStoppedEndsAtOnceAndItsDeviceIsClosedOnceTheServerAnswers)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    input.pauseServer();

    // The open's wait is called on this thread, with the layer free to be
    // called again, and gives the open up at its third call.
    int calls = 0;
    bool onThisThread = true;
    const std::thread::id caller = std::this_thread::get_id();
    api.waveInSetOpenWait({40ms, [&] {
                               onThisThread = onThisThread && std::this_thread::get_id() == caller;
                               api.waveInClose(0);
                               return ++calls < 3;
                           }});
    constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    HWAVEIN handle = 99;
    auto started = std::chrono::steady_clock::now();
    const MMRESULT givenUp = api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(givenUp, MMSYSERR_ERROR);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(onThisThread);
    EXPECT_LT(took, AlsaWaveIn::OpenDeadline / 2);

    // Until the server answers, the given-up open still waits for the device:
    // no second one starts.
    api.waveInSetOpenWait({});
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);

    // Once it answers, the given-up open comes back and closes the device
    // again, and the device opens anew.
    input.resumeServer();
    MMRESULT opened = MMSYSERR_ALLOCATED;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         opened == MMSYSERR_ALLOCATED && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
        opened = api.waveInOpen(&handle, *monitor, &format, 0, 0, CALLBACK_NULL);
    }
    ASSERT_EQ(opened, MMSYSERR_NOERROR) << "the given-up open did not come back";
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
}

TEST_F(RealAudio, DecodesAllSixteenKeysLive)
{
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    const std::string keys = ShuffledKeys(11);
    const std::vector<std::int16_t> sound = GenerateDtmf(keys, DtmfOptions{});
    const double seconds = static_cast<double>(sound.size()) / SampleRate;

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
    EXPECT_EQ(text.value, " " + keys);
    EXPECT_TRUE(input.waitPlayed(5s));
    EXPECT_GT(surface.clears, 0);
}

TEST_F(RealAudio, LosingTheServerEndsCaptureWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(selectMonitor());
    text.value = " 42";
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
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
    EXPECT_LT(took, 20s);
    // The handle is closed: the device was released.
    EXPECT_EQ(api.waveInClose(loop.waveIn()), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace tonehark::testing
