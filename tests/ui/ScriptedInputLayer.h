#pragma once

#include "capture/WaveIn.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tonehark::testing {

// A waveform-audio input layer that follows a script: a fixed list of
// devices, an open that works or fails, and blocks that are filled and
// marked done the moment they are queued. Every call is logged.
class ScriptedInputLayer : public WaveInApi {
public:
    struct Device {
        std::string name;
        DWORD formats;
    };

    std::vector<Device> devices;
    bool openFails = false;
    // Fills the 512 samples of block number `block` (counting from 0).
    std::function<void(int block, std::int16_t* samples)> fillBlock;
    // Called as block number `block` is queued, before it is filled.
    std::function<void(int block)> onBlock;

    std::vector<std::string> calls;
    int blocksQueued = 0;

    static constexpr HWAVEIN Handle = 0x51;

    UINT waveInGetNumDevs() override;
    MMRESULT waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic) override;
    MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, std::uintptr_t dwCallback,
                        std::uintptr_t dwInstance, DWORD fdwOpen) override;
    MMRESULT waveInStart(HWAVEIN hwi) override;
    MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) override;
    MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) override;
    MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) override;
    MMRESULT waveInReset(HWAVEIN hwi) override;
    MMRESULT waveInClose(HWAVEIN hwi) override;
    WaitResult waveInWaitDone(HWAVEIN hwi, const WAVEHDR* pwh, std::chrono::milliseconds timeout) override;
    std::string waveInFailure(HWAVEIN hwi) override;

    // How many logged calls start with `prefix`.
    int count(const std::string& prefix) const;
};

}  // namespace tonehark::testing
