#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/AlsaDevices.h"
#include "capture/alsa/AlsaProbe.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

class AlsaStream;

// The waveform-audio input layer on ALSA. Devices are numbered in the order
// of FindCaptureDevices, listed afresh by every waveInGetNumDevs, followed by
// the devices that waveInFindDevice added by their ALSA names. Handles are
// numbers in a table of open devices: 0, a closed handle or any other number
// the table does not hold is rejected with MMSYSERR_INVALHANDLE.
//
// No call waits on a device or a sound server without a bound: the probes of
// the list, each open, reset and close give up after their deadline and leave
// the device to a thread of its own (see AlsaStream). While an open waits, it
// calls the OpenWait set last, so that its caller can serve a window.
class AlsaWaveIn final : public WaveInApi {
public:
    AlsaWaveIn();
    ~AlsaWaveIn() override;
    AlsaWaveIn(const AlsaWaveIn&) = delete;
    AlsaWaveIn& operator=(const AlsaWaveIn&) = delete;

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
    // ALSA's words for why the first device tried did not open ("Device or
    // resource busy"), or that it did not answer in time.
    std::string waveInOpenFailure(UINT* puDeviceID) override;
    void waveInSetOpenWait(OpenWait wait) override;
    MMRESULT waveInGetID(HWAVEIN hwi, UINT* puDeviceID) override;
    // A listed device by its PCM name ("default"); a card's device also by
    // any hw or plughw name of it ("hw:1,0", "plughw:1", "hw:CARD=Device");
    // any other PCM that the ALSA configuration defines ("pulse", "dsnoop:1")
    // is added to the list and probed first.
    MMRESULT waveInFindDevice(const std::string& name, UINT* puDeviceID) override;
    // "the sound server does not answer" when a device of a sound server
    // did not answer its probe in the last list; otherwise, for another
    // device, "the input 'NAME' does not answer".
    std::string waveInNoAnswer() override;

    // How long a device may take to answer the format probe before it is
    // listed as unsupported. The devices are probed all at once, so the list
    // takes no longer than this, however many do not answer.
    static constexpr std::chrono::milliseconds ProbeDeadline{1000};
    // How long an open may take; with WAVE_MAPPER, all attempts together.
    // Devices that did not answer their probe or an earlier open are not
    // tried by WAVE_MAPPER. While the given-up probe or open of a device
    // still waits for it, no other open of it starts: one fails at once with
    // MMSYSERR_ALLOCATED; a new probe waits for the old one to come back,
    // within the probe's deadline.
    static constexpr std::chrono::milliseconds OpenDeadline{1000};
    static constexpr std::chrono::milliseconds MapperDeadline{2000};

private:
    struct ListedDevice {
        AlsaDevice device;
        // probe.answered turns false too when an open of the device does not
        // come back in time: it tells whether the probe and every open so far
        // did.
        ProbeResult probe;
    };

    void listDevicesLocked();
    // The device's number in the list, probing it first if it is not
    // listed; nothing when the configuration does not define the PCM.
    std::optional<UINT> addNamedLocked(const std::string& pcm);
    // Whether the given-up probe or open of the PCM still waits for it.
    bool pendingLocked(const std::string& pcm);
    // Waits up to `timeout` for that probe or open to come back; whether it
    // did (or there is none).
    bool waitPendingLocked(const std::string& pcm, std::chrono::milliseconds timeout);
    std::shared_ptr<AlsaStream> find(HWAVEIN hwi) const;
    HWAVEIN addLocked(std::shared_ptr<AlsaStream> stream, UINT device);

    mutable std::mutex Lock;
    std::vector<ListedDevice> Devices;
    bool Listed = false;
    std::vector<AlsaDevice> Named;  // added by waveInFindDevice, listed last
    std::map<HWAVEIN, std::shared_ptr<AlsaStream>> OpenDevices;
    std::map<HWAVEIN, UINT> OpenedDevice;  // the device each handle opened
    // By PCM name: the probe or open given up last whose thread still waits
    // for the device.
    std::map<std::string, std::shared_ptr<PendingCall>> Pending;
    HWAVEIN NextHandle = 1;
    OpenWait Wait;  // copied by each open as it begins
    // Why the last open failed, and on which device; empty when it opened.
    std::string OpenFailure;
    UINT OpenFailedDevice = 0;
};

}  // namespace tonehark
