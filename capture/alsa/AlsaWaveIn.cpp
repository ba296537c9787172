#include "capture/alsa/AlsaWaveIn.h"

#include "capture/HeaderFlags.h"
#include "capture/alsa/AlsaStream.h"
#include "capture/alsa/CardPcm.h"
#include "capture/alsa/DeviceName.h"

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
    std::vector<AlsaDevice> found = FindCaptureDevices();
    for (const AlsaDevice& named : Named) {
        if (std::none_of(found.begin(), found.end(), [&](const AlsaDevice& d) { return d.pcm == named.pcm; })) {
            found.push_back(named);
        }
    }
    // Every probe runs at once, within one deadline; a device whose given-up
    // probe or open has not come back by then is not probed anew.
    const auto deadline = std::chrono::steady_clock::now() + ProbeDeadline;
    std::vector<std::unique_ptr<FormatProbe>> probes(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (waitPendingLocked(found[i].pcm, std::max(left, std::chrono::milliseconds::zero()))) {
            probes[i] = std::make_unique<FormatProbe>(found[i].pcm);
        }
    }
    Devices.clear();
    for (std::size_t i = 0; i < found.size(); ++i) {
        ProbeResult probe;
        probe.answered = false;
        if (probes[i]) {
            probe = probes[i]->finish(deadline);
            if (!probe.answered) {
                Pending[found[i].pcm] = probe.pending;
            }
        }
        Devices.push_back({std::move(found[i]), probe});
    }
    Listed = true;
}

std::optional<UINT> AlsaWaveIn::addNamedLocked(const std::string& pcm)
{
    for (std::size_t i = 0; i < Devices.size(); ++i) {
        if (Devices[i].device.pcm == pcm) {
            return static_cast<UINT>(i);
        }
    }
    if (PcmPluginType(pcm).empty()) {
        return std::nullopt;
    }
    AlsaDevice device{DeviceDisplayName(pcm), pcm};
    Named.push_back(device);
    ProbeResult probe;
    probe.answered = false;
    if (waitPendingLocked(pcm, ProbeDeadline)) {
        probe = ProbeCaptureFormats(pcm, ProbeDeadline);
        if (!probe.answered) {
            Pending[pcm] = probe.pending;
        }
    }
    Devices.push_back({std::move(device), probe});
    return static_cast<UINT>(Devices.size() - 1);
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
        OpenFailure.clear();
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
                OpenFailure = "an earlier open of it has not come back";
                OpenFailedDevice = uDeviceID;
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
            *phwi = addLocked(std::move(opened.stream), static_cast<UINT>(position));
            return MMSYSERR_NOERROR;
        }
        if (opened.givenUp) {
            OpenFailure.clear();
            return result;
        }
        if (OpenFailure.empty()) {
            OpenFailure = opened.reason.empty() ? "it did not open" : opened.reason;
            OpenFailedDevice = static_cast<UINT>(position);
        }
    }
    // WAVE_MAPPER with inputs listed but none opened, whether tried or not:
    // no input to be had.
    return uDeviceID == WAVE_MAPPER && anyListed ? MMSYSERR_NODRIVER : result;
}

HWAVEIN AlsaWaveIn::addLocked(std::shared_ptr<AlsaStream> stream, UINT device)
{
    // Numbers are handed out in turn and skip 0 and those in use, so a
    // closed handle stays invalid for a long while.
    while (NextHandle == 0 || OpenDevices.contains(NextHandle)) {
        ++NextHandle;
    }
    const HWAVEIN handle = NextHandle++;
    OpenDevices.emplace(handle, std::move(stream));
    OpenedDevice[handle] = device;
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
        OpenedDevice.erase(hwi);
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

MMRESULT AlsaWaveIn::waveInGetID(HWAVEIN hwi, UINT* puDeviceID)
{
    if (puDeviceID == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    const std::lock_guard guard(Lock);
    const auto it = OpenedDevice.find(hwi);
    if (it == OpenedDevice.end()) {
        return MMSYSERR_INVALHANDLE;
    }
    *puDeviceID = it->second;
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaWaveIn::waveInFindDevice(const std::string& name, UINT* puDeviceID)
{
    if (puDeviceID == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    const std::lock_guard guard(Lock);
    if (!Listed) {
        listDevicesLocked();
    }
    if (const std::optional<CardPcm> cardPcm = ParseCardPcm(name)) {
        // A card's device, whichever of its names is given: listed through
        // plughw, so that ALSA converts the format as need be.
        const int card = snd_card_get_index(cardPcm->card.c_str());
        for (std::size_t i = 0; card >= 0 && i < Devices.size(); ++i) {
            if (Devices[i].device.card == card && Devices[i].device.device == cardPcm->device) {
                *puDeviceID = static_cast<UINT>(i);
                return MMSYSERR_NOERROR;
            }
        }
        return MMSYSERR_BADDEVICEID;
    }
    const std::optional<UINT> device = addNamedLocked(name);
    if (!device) {
        return MMSYSERR_BADDEVICEID;
    }
    *puDeviceID = *device;
    return MMSYSERR_NOERROR;
}

std::string AlsaWaveIn::waveInNoAnswer()
{
    const std::lock_guard guard(Lock);
    std::string first;
    for (const ListedDevice& listed : Devices) {
        if (listed.probe.answered) {
            continue;
        }
        if (IsSoundServerPluginType(PcmPluginType(listed.device.pcm))) {
            return "the sound server does not answer";
        }
        if (first.empty()) {
            first = "the input '" + listed.device.name + "' does not answer";
        }
    }
    return first;
}

std::string AlsaWaveIn::waveInOpenFailure(UINT* puDeviceID)
{
    const std::lock_guard guard(Lock);
    if (puDeviceID != nullptr && !OpenFailure.empty()) {
        *puDeviceID = OpenFailedDevice;
    }
    return OpenFailure;
}

std::string AlsaWaveIn::waveInFailure(HWAVEIN hwi)
{
    const auto stream = find(hwi);
    return stream ? stream->failure() : std::string("the input device is not open");
}

}  // namespace tonehark
