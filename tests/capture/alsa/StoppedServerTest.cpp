// The ALSA layer when the sound server behind it stops answering (paused)
// or goes away: every call returns within its bound, and what the user is
// told says why.

#include "tests/capture/alsa/RealAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

// The reader started, its first block heard.
void StartReading(WaveInApi& api, BlockReader& reader)
{
    ASSERT_NE(reader.handle(), 0u);
    ASSERT_EQ(api.waveInStart(reader.handle()), MMSYSERR_NOERROR);
    std::vector<std::int16_t> heard;
    ASSERT_TRUE(reader.next(heard));
}

// One block's buffer and its header, prepared on `handle`.
struct PreparedBlock {
    PreparedBlock(WaveInApi& api, HWAVEIN handle)
    {
        header.lpData = reinterpret_cast<char*>(samples.data());
        header.dwBufferLength = sizeof samples;
        api.waveInPrepareHeader(handle, &header, sizeof header);
    }
    std::array<std::int16_t, BlockSamples> samples{};
    WAVEHDR header{};
};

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
        ASSERT_NO_FATAL_FAILURE(StartReading(api, reader));

        // The server stops answering with a buffer queued.
        input.pauseServer();
        PreparedBlock block(api, reader.handle());
        WAVEHDR& header = block.header;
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
    StartReading(api, reader);
}

TEST_F(RealAudio, AWaiterWakesWhenResetGivesUpOnAStoppedServer)
{
    const auto monitor = monitorDevice();
    ASSERT_TRUE(monitor.has_value());
    BlockReader reader(api, *monitor);
    ASSERT_NO_FATAL_FAILURE(StartReading(api, reader));

    // While a reset waits for the stopped server, another thread queues a
    // buffer and waits for it: when the reset gives up, the waiter learns of
    // the failure at once instead of sleeping out its timeout.
    input.pauseServer();
    PreparedBlock block(api, reader.handle());
    WAVEHDR& header = block.header;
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

}  // namespace
}  // namespace tonehark::testing
