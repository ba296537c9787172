#include "capture/alsa/AlsaWaveIn.h"

#include "capture/HeaderFlags.h"
#include "capture/alsa/AlsaStream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tonehark {

namespace {

constexpr WORD UnknownManufacturer = 0xFFFF;
constexpr WORD UnknownProduct = 0xFFFF;

// A header as the caller hands it in: present, at least a WAVEHDR long, with
// a buffer.
bool ValidHeader(const WAVEHDR* pwh, UINT cbwh)
{
    return pwh != nullptr && cbwh >= sizeof(WAVEHDR) && pwh->lpData != nullptr;
}


void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/, ...)
{
}

}  // namespace

AlsaWaveIn::AlsaWaveIn()
{
    // The layer reports what went wrong through its results and
    // waveInFailure; ALSA's own messages on stderr are not wanted.
    snd_lib_error_set_handler(QuietAlsa);
}

AlsaWaveIn::~AlsaWaveIn()
{
    std::map<HWAVEIN, std::shared_ptr<AlsaStream>> open;
    {
        const std::lock_guard guard(Lock);
        open.swap(OpenDevices);
    }
    for (auto& [handle, stream] : open) {
        stream->close();
    }
}

void AlsaWaveIn::listDevicesLocked()
{
    Devices.clear();
    for (AlsaDevice& device : FindCaptureDevices()) {
        ProbeResult probe;
        if (!waitPendingLocked(device.pcm, ProbeDeadline)) {
            probe.answered = false;
        } else {
            probe = ProbeCaptureFormats(device.pcm, ProbeDeadline);
            if (!probe.answered) {
                Pending[device.pcm] = probe.pending;
            }
        }
        Devices.push_back({std::move(device), probe});
    }
    Listed = true;
}

bool AlsaWaveIn::pendingLocked(const std::string& pcm)
{
    return !waitPendingLocked(pcm, std::chrono::milliseconds::zero());
}

bool AlsaWaveIn::waitPendingLocked(const std::string& pcm, std::chrono::milliseconds timeout)
{
    const auto it = Pending.find(pcm);
    if (it == Pending.end()) {
        return true;
    }
    if (!it->second->waitFinished(timeout)) {
        return false;
    }
    Pending.erase(it);
    return true;
}

UINT AlsaWaveIn::waveInGetNumDevs()
{
    const std::lock_guard guard(Lock);
    listDevicesLocked();
    return static_cast<UINT>(Devices.size());
}

MMRESULT AlsaWaveIn::waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic)
{
    if (pwic == nullptr || cbwic == 0) {
        return MMSYSERR_INVALPARAM;
    }
    const std::lock_guard guard(Lock);
    if (!Listed) {
        listDevicesLocked();
    }
    if (uDeviceID >= Devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const ListedDevice& listed = Devices[uDeviceID];
    WAVEINCAPSA caps{};
    caps.wMid = UnknownManufacturer;
    caps.wPid = UnknownProduct;
    caps.vDriverVersion = (SND_LIB_MAJOR << 8) | SND_LIB_MINOR;
    const std::size_t nameBytes = std::min(listed.device.name.size(), sizeof caps.szPname - 1);
    std::memcpy(caps.szPname, listed.device.name.data(), nameBytes);
    caps.dwFormats = listed.probe.formats;
    caps.wChannels = listed.probe.channels;
    std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof caps));
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveIn::waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                                std::uintptr_t /*dwCallback*/, std::uintptr_t /*dwInstance*/, DWORD fdwOpen)
{
    if (phwi == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *phwi = 0;
    if (pwfx == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (fdwOpen != CALLBACK_NULL) {
        return MMSYSERR_INVALFLAG;  // buffers are only ever reported through WHDR_DONE
    }
    if (!IsCapturablePcmFormat(*pwfx)) {
        return WAVERR_BADFORMAT;
    }
    // The devices to try, by list position; the opens run without the lock.
    std::vector<std::pair<std::size_t, std::string>> candidates;
    bool anyListed = false;
    OpenWait wait;
    {
        const std::lock_guard guard(Lock);
        wait = Wait;
        if (!Listed) {
            listDevicesLocked();
        }
        anyListed = !Devices.empty();
        if (uDeviceID == WAVE_MAPPER) {
            for (std::size_t i = 0; i < Devices.size(); ++i) {
                if (Devices[i].probe.answered && !pendingLocked(Devices[i].device.pcm)) {
                    candidates.emplace_back(i, Devices[i].device.pcm);
                }
            }
        } else if (uDeviceID < Devices.size()) {
            if (pendingLocked(Devices[uDeviceID].device.pcm)) {
                // An earlier open still waits for the device: no second one.
                return MMSYSERR_ALLOCATED;
            }
            candidates.emplace_back(uDeviceID, Devices[uDeviceID].device.pcm);
        }
    }
    const auto giveUp = std::chrono::steady_clock::now() +
                        (uDeviceID == WAVE_MAPPER ? MapperDeadline : OpenDeadline);
    MMRESULT result = MMSYSERR_BADDEVICEID;
    for (const auto& [position, pcm] : candidates) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            break;
        }
        AlsaStream::Opened opened = AlsaStream::Open(pcm, *pwfx, std::min(left, OpenDeadline), wait);
        result = opened.error;
        const std::lock_guard guard(Lock);
        if (opened.pending) {
            Pending[pcm] = opened.pending;
        }
        if (opened.noAnswer && position < Devices.size() && Devices[position].device.pcm == pcm) {
            Devices[position].probe.answered = false;
        }
        if (opened.stream) {
            *phwi = addLocked(std::move(opened.stream));
            return MMSYSERR_NOERROR;
        }
        if (opened.givenUp) {
            return result;
        }
    }
    // WAVE_MAPPER with inputs listed but none opened, whether tried or not:
    // no input to be had.
    return uDeviceID == WAVE_MAPPER && anyListed ? MMSYSERR_NODRIVER : result;
}

HWAVEIN AlsaWaveIn::addLocked(std::shared_ptr<AlsaStream> stream)
{
    // Numbers are handed out in turn and skip 0 and those in use, so a
    // closed handle stays invalid for a long while.
    while (NextHandle == 0 || OpenDevices.contains(NextHandle)) {
        ++NextHandle;
    }
    const HWAVEIN handle = NextHandle++;
    OpenDevices.emplace(handle, std::move(stream));
    return handle;
}

std::shared_ptr<AlsaStream> AlsaWaveIn::find(HWAVEIN hwi) const
{
    const std::lock_guard guard(Lock);
    const auto it = OpenDevices.find(hwi);
    return it == OpenDevices.end() ? nullptr : it->second;
}

MMRESULT AlsaWaveIn::waveInStart(HWAVEIN hwi)
{
    const auto stream = find(hwi);
    return stream ? stream->start() : MMSYSERR_INVALHANDLE;
}

MMRESULT AlsaWaveIn::waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (!find(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!ValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    ChangeFlags(*pwh, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveIn::waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    const auto stream = find(hwi);
    if (!stream) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!ValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    const DWORD flags = LoadFlags(*pwh);
    if ((flags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    if ((flags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    return stream->addBuffer(pwh);
}

MMRESULT AlsaWaveIn::waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (!find(hwi)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!ValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((LoadFlags(*pwh) & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    ChangeFlags(*pwh, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveIn::waveInReset(HWAVEIN hwi)
{
    const auto stream = find(hwi);
    return stream ? stream->reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT AlsaWaveIn::waveInClose(HWAVEIN hwi)
{
    std::shared_ptr<AlsaStream> stream;
    {
        const std::lock_guard guard(Lock);
        const auto it = OpenDevices.find(hwi);
        if (it == OpenDevices.end()) {
            return MMSYSERR_INVALHANDLE;
        }
        if (it->second->hasQueuedBuffers()) {
            return WAVERR_STILLPLAYING;
        }
        stream = std::move(it->second);
        OpenDevices.erase(it);
    }
    stream->close();
    return MMSYSERR_NOERROR;
}

WaitResult AlsaWaveIn::waveInWaitDone(HWAVEIN hwi, const WAVEHDR* pwh, std::chrono::milliseconds timeout)
{
    const auto stream = find(hwi);
    if (!stream || pwh == nullptr) {
        return WaitResult::Failed;
    }
    return stream->waitDone(pwh, timeout);
}

void AlsaWaveIn::waveInSetOpenWait(OpenWait wait)
{
    const std::lock_guard guard(Lock);
    Wait = std::move(wait);
}

std::string AlsaWaveIn::waveInFailure(HWAVEIN hwi)
{
    const auto stream = find(hwi);
    return stream ? stream->failure() : std::string("the input device is not open");
}

}  // namespace tonehark
