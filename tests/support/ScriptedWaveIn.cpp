#include "tests/support/ScriptedWaveIn.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tonehark::testing {

void ScriptedWaveIn::record(const std::string& call, HWAVEIN hwi)
{
    calls.push_back(call + " " + std::to_string(hwi));
}

int ScriptedWaveIn::count(const std::string& prefix) const
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

UINT ScriptedWaveIn::waveInGetNumDevs()
{
    ++numDevsCalls;
    calls.push_back("numdevs");
    return static_cast<UINT>(devices.size());
}

MMRESULT ScriptedWaveIn::waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic)
{
    calls.push_back("caps " + std::to_string(uDeviceID));
    if (uDeviceID >= devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const Device& device = devices[uDeviceID];
    if (device.queryFails) {
        return MMSYSERR_NODRIVER;
    }
    WAVEINCAPSA caps{};
    std::memcpy(caps.szPname, device.name.data(), std::min(device.name.size(), sizeof caps.szPname - 1));
    caps.dwFormats = device.formats;
    caps.wChannels = 1;
    std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof caps));
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                                    std::uintptr_t /*dwCallback*/, std::uintptr_t /*dwInstance*/, DWORD fdwOpen)
{
    openedDevices.push_back(uDeviceID);
    openFormats.push_back(*pwfx);
    *phwi = 0;
    FailedOpen.reset();
    const std::string device = std::to_string(uDeviceID);
    const std::chrono::milliseconds delay = std::exchange(openDelay, std::chrono::milliseconds::zero());
    const OpenWait wait = openWait;
    if (wait.keepWaiting && wait.every > std::chrono::milliseconds::zero()) {
        for (auto waited = wait.every; waited < delay; waited += wait.every) {
            calls.push_back("opening " + device);
            if (onOpening) {
                onOpening();
            }
            if (!wait.keepWaiting()) {
                calls.push_back("open " + device + " given up");
                return MMSYSERR_ERROR;
            }
        }
    }
    if (failingOpens > 0 || fdwOpen != CALLBACK_NULL || openHandle) {
        --failingOpens;
        FailedOpen = uDeviceID == WAVE_MAPPER ? mapperDevice : uDeviceID;
        calls.push_back("open " + device + " -> 0");
        return MMSYSERR_ALLOCATED;
    }
    openHandle = NextHandle++;
    OpenDevice = uDeviceID == WAVE_MAPPER ? mapperDevice : uDeviceID;
    Failed = false;
    *phwi = *openHandle;
    calls.push_back("open " + device + " -> " + std::to_string(*openHandle));
    return MMSYSERR_NOERROR;
}

std::string ScriptedWaveIn::waveInOpenFailure(UINT* puDeviceID)
{
    if (!FailedOpen) {
        return {};
    }
    if (puDeviceID != nullptr) {
        *puDeviceID = *FailedOpen;
    }
    return openFailure;
}

MMRESULT ScriptedWaveIn::waveInStart(HWAVEIN hwi)
{
    record("start", hwi);
    return valid(hwi) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT ScriptedWaveIn::waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    record("prepare", hwi);
    flagsAtPrepare.push_back(pwh->dwFlags);
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (cbwh != sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    record("add", hwi);
    lengthsAtAdd.push_back(pwh->dwBufferLength);
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (cbwh != sizeof(WAVEHDR) || (pwh->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    Queued = pwh;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT /*cbwh*/)
{
    record("unprepare", hwi);
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if ((pwh->dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    pwh->dwFlags &= ~WHDR_PREPARED;  // WHDR_DONE stays, as the real layer leaves it
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInReset(HWAVEIN hwi)
{
    record("reset", hwi);
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (Queued != nullptr) {
        Queued->dwFlags = (Queued->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        Queued = nullptr;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInClose(HWAVEIN hwi)
{
    record("close", hwi);
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (Queued != nullptr) {
        return WAVERR_STILLPLAYING;
    }
    openHandle.reset();
    return MMSYSERR_NOERROR;
}

WaitResult ScriptedWaveIn::waveInWaitDone(HWAVEIN hwi, const WAVEHDR* pwh, std::chrono::milliseconds timeout)
{
    record("wait", hwi);
    waitTimeouts.push_back(timeout);
    if (onWait) {
        onWait();
    }
    if (!valid(hwi) || Queued != pwh) {
        return WaitResult::Failed;
    }
    if (blocks.empty()) {
        Failed = afterBlocks == WaitResult::Failed;
        return afterBlocks;
    }
    if (!delays.empty()) {
        if (delays.front() > timeout) {
            delays.front() -= timeout;
            return WaitResult::TimedOut;
        }
        delays.pop_front();
    }
    const std::vector<std::int16_t> block = std::move(blocks.front());
    blocks.pop_front();
    auto* samples = reinterpret_cast<std::int16_t*>(Queued->lpData);
    const std::size_t count = Queued->dwBufferLength / sizeof(std::int16_t);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = block.empty() ? std::int16_t{0} : block[i % block.size()];
    }
    Queued->dwBytesRecorded = Queued->dwBufferLength;
    Queued->dwFlags = (Queued->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Queued = nullptr;
    return WaitResult::Done;
}

std::string ScriptedWaveIn::waveInFailure(HWAVEIN hwi)
{
    record("failure", hwi);
    return valid(hwi) && Failed ? failureReason : std::string();
}

}  // namespace tonehark::testing

namespace tonehark::testing {

MMRESULT ScriptedWaveIn::waveInGetID(HWAVEIN hwi, UINT* puDeviceID)
{
    if (!valid(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    *puDeviceID = OpenDevice;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedWaveIn::waveInFindDevice(const std::string& name, UINT* puDeviceID)
{
    calls.push_back("find " + name);
    for (std::size_t device = 0; device < devices.size(); ++device) {
        if (devices[device].name == name) {
            *puDeviceID = static_cast<UINT>(device);
            return MMSYSERR_NOERROR;
        }
    }
    const auto other = otherNames.find(name);
    if (other == otherNames.end()) {
        return MMSYSERR_BADDEVICEID;
    }
    *puDeviceID = other->second;
    return MMSYSERR_NOERROR;
}

}  // namespace tonehark::testing
