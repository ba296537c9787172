#pragma once

// The ALSA layer on real audio: a private sound server plays into a null
// sink, and its monitor is captured as an input device; and a reader that
// queues and collects blocks from an input as the capture loop does.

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
#include <optional>

namespace tonehark::testing {

using namespace std::chrono_literals;

inline constexpr double BlockSeconds = BlockSamples / SampleRate;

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


}  // namespace tonehark::testing
