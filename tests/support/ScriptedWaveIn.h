#pragma once

// A stand-in for the waveform-audio input layer that plays from a script:
// listed devices with their names and formats, opens that fail, blocks of
// samples that fill the queued header one wait at a time, and what a wait
// comes to once the blocks are used up. It records every call.

#include "capture/WaveIn.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonehark::testing {

class ScriptedWaveIn : public WaveInApi {
public:
    struct Device {
        std::string name;  // copied into szPname, cut to 31 bytes
        DWORD formats = WAVE_FORMAT_1M16;
        bool queryFails = false;  // waveInGetDevCapsA fails and writes nothing
    };

    // --- the script ---
    std::vector<Device> devices;
    int failingOpens = 0;  // the next this many opens fail
    // What waveInOpenFailure says after such a failed open.
    std::string openFailure = "Device or resource busy";
    // Each wait fills the queued header from the front block (repeated to
    // fill dwBufferLength bytes), sets WHDR_DONE and returns Done.
    std::deque<std::vector<std::int16_t>> blocks;
    // How long each block takes to come after it was asked for, front first,
    // in step with `blocks` (none left: at once). No real time passes: a wait
    // whose timeout is shorter than the front delay returns TimedOut at once,
    // and the block stays due that much later.
    std::deque<std::chrono::milliseconds> delays;
    // How long the next open takes, in the same time as `delays`: while it
    // lasts, the OpenWait set last is called after each of its slices (none
    // set: the open returns at once). Each open uses it up.
    std::chrono::milliseconds openDelay{0};
    // What a wait comes to once the blocks are used up (Done is not allowed).
    WaitResult afterBlocks = WaitResult::TimedOut;
    std::string failureReason = "the device was unplugged";
    // Runs at the start of every wait, before the header is filled (so it
    // may queue the block that this wait hands back).
    std::function<void()> onWait;
    // Runs at each slice of an open's wait, before the OpenWait is called.
    std::function<void()> onOpening;
    // The device that an open of WAVE_MAPPER opens.
    UINT mapperDevice = 0;
    // The devices that waveInFindDevice knows by other names than their own.
    std::map<std::string, UINT> otherNames;
    // What waveInNoAnswer says.
    std::string noAnswer;

    // The handle of the first open that works; each later one counts up.
    static constexpr HWAVEIN FirstHandle = 7;

    // --- what happened ---
    // "open 2 -> 7", "start 7", "prepare 7", ...; while an open waits,
    // "opening 2" before each call of the OpenWait, and "open 2 given up"
    // when it gave the open up.
    std::vector<std::string> calls;
    std::vector<UINT> openedDevices;
    std::vector<WAVEFORMATEX> openFormats;
    std::vector<DWORD> flagsAtPrepare;
    std::vector<DWORD> lengthsAtAdd;
    std::vector<std::chrono::milliseconds> waitTimeouts;
    std::optional<HWAVEIN> openHandle;  // the handle open now
    OpenWait openWait;                  // set now
    int numDevsCalls = 0;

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
    void waveInSetOpenWait(OpenWait wait) override { openWait = std::move(wait); }
    MMRESULT waveInGetID(HWAVEIN hwi, UINT* puDeviceID) override;
    MMRESULT waveInFindDevice(const std::string& name, UINT* puDeviceID) override;
    std::string waveInNoAnswer() override { return noAnswer; }
    std::string waveInOpenFailure(UINT* puDeviceID) override;

    // The calls whose text starts with `prefix`, counted.
    int count(const std::string& prefix) const;

private:
    bool valid(HWAVEIN hwi) const { return openHandle && *openHandle == hwi; }
    void record(const std::string& call, HWAVEIN hwi);

    HWAVEIN NextHandle = FirstHandle;
    std::optional<UINT> FailedOpen;  // the device of the last open, when it failed
    UINT OpenDevice = 0;
    WAVEHDR* Queued = nullptr;
    bool Failed = false;
};

}  // namespace tonehark::testing
