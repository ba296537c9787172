/*
 * Implements a scripted waveform-input layer. Device queries answer from `devices`, and open hands
 * back the fixed `Handle` unless `openFails` is set. Each queued buffer is zeroed, given to
 * `fillBlock`, and marked done at once, so a later wait reports Done without blocking. Only
 * getNumDevs, getDevCaps, open, start, reset and close append a line to `calls`, which `count()`
 * matches by prefix; the header, buffer and wait calls log nothing.
 */
#include "tests/ui/ScriptedInputLayer.h"

#include <algorithm>
#include <cstring>

namespace tonehark::testing {

UINT ScriptedInputLayer::waveInGetNumDevs()
{
    calls.push_back("getNumDevs");
    return static_cast<UINT>(devices.size());
}

MMRESULT ScriptedInputLayer::waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic)
{
    calls.push_back("getDevCaps " + std::to_string(uDeviceID));
    // A caps size other than `WAVEINCAPSA`'s is also answered as a bad device ID.
    if (uDeviceID >= devices.size() || cbwic != sizeof(WAVEINCAPSA))
        return MMSYSERR_BADDEVICEID;
    *pwic = WAVEINCAPSA{};
    const std::string& name = devices[uDeviceID].name;
    // At most one byte less than the field is copied, so the struct zeroed just before keeps a
    // terminator and a longer name is cut short.
    std::memcpy(pwic->szPname, name.data(), std::min(name.size(), sizeof(pwic->szPname) - 1));
    pwic->dwFormats = devices[uDeviceID].formats;
    pwic->wChannels = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX*, std::uintptr_t,
                                    std::uintptr_t, DWORD)
{
    calls.push_back("open " + std::to_string(uDeviceID));
    if (openFails)
        return MMSYSERR_ALLOCATED;
    *phwi = Handle;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInStart(HWAVEIN hwi)
{
    calls.push_back("start " + std::to_string(hwi));
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInPrepareHeader(HWAVEIN, WAVEHDR* pwh, UINT)
{
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInAddBuffer(HWAVEIN, WAVEHDR* pwh, UINT)
{
    // The post-increment numbers blocks from 0 in the order they are queued, and `onBlock` sees
    // the number before any filling.
    const int block = blocksQueued++;
    if (onBlock)
        onBlock(block);
    auto* samples = reinterpret_cast<std::int16_t*>(pwh->lpData);
    // `dwBufferLength` is in bytes and samples are 16-bit, so a 1024-byte buffer is cleared as 512
    // samples; `fillBlock` then writes over the zeros.
    std::fill(samples, samples + pwh->dwBufferLength / 2, std::int16_t{0});
    if (fillBlock)
        fillBlock(block, samples);
    // The whole buffer is reported as recorded, and `WHDR_DONE` is what `waveInWaitDone` looks
    // for.
    pwh->dwBytesRecorded = pwh->dwBufferLength;
    pwh->dwFlags |= WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInUnprepareHeader(HWAVEIN, WAVEHDR* pwh, UINT)
{
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT ScriptedInputLayer::waveInReset(HWAVEIN hwi)
{
    calls.push_back("reset " + std::to_string(hwi));
    // Reset and close accept only `Handle`; any other handle gives `MMSYSERR_INVALHANDLE` but is
    // still logged.
    return hwi == Handle ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT ScriptedInputLayer::waveInClose(HWAVEIN hwi)
{
    calls.push_back("close " + std::to_string(hwi));
    return hwi == Handle ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

WaitResult ScriptedInputLayer::waveInWaitDone(HWAVEIN, const WAVEHDR* pwh, std::chrono::milliseconds)
{
    // The timeout is ignored: a header queued through `waveInAddBuffer` is already done, and any
    // other header gives TimedOut at once.
    return (LoadFlags(*pwh) & WHDR_DONE) != 0 ? WaitResult::Done : WaitResult::TimedOut;
}

std::string ScriptedInputLayer::waveInFailure(HWAVEIN)
{
    return {};
}

int ScriptedInputLayer::count(const std::string& prefix) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
        // `rfind` from position 0 tests for a prefix, so "open" counts "open 0" and "open 3".
        return call.rfind(prefix, 0) == 0;
    }));
}

}  // namespace tonehark::testing
