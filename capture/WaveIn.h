#pragma once

// The waveform-audio input layer: the operations and records that the device
// list and the capture loop work with. AlsaWaveIn backs it with ALSA; tests
// use scripted stand-ins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tonehark {

using UINT = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using MMRESULT = std::uint32_t;
using HWAVEIN = std::uint32_t;  // 0: no device open

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;  // -1: let the layer choose
inline constexpr DWORD CALLBACK_NULL = 0;
inline constexpr WORD WAVE_FORMAT_PCM = 1;
// The standard formats of WAVEINCAPSA::dwFormats: rate (1: 11.025 kHz,
// 2: 22.05 kHz, 4: 44.1 kHz), mono or stereo, 8 or 16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x0001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x0002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x0004;  // 11.025 kHz, mono, 16-bit
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x0008;
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x0010;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x0020;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x0040;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x0080;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x0100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x0200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x0400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x0800;

inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::uintptr_t dwUser;
    DWORD dwFlags;  // written by the layer's thread: access through LoadFlags
    DWORD dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

struct WAVEINCAPSA {
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char szPname[32];  // NUL-terminated device name
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};
static_assert(sizeof(WAVEINCAPSA) == 48);

// Reads the flags of a header that the layer's thread may be writing: the
// samples of a buffer seen WHDR_DONE here are visible to the reader.
inline DWORD LoadFlags(const WAVEHDR& header)
{
    return std::atomic_ref<DWORD>(const_cast<DWORD&>(header.dwFlags)).load(std::memory_order_acquire);
}

// What a rested wait for a queued buffer came to.
enum class WaitResult { Done, TimedOut, Failed };

// What an open does while it waits for its device: after each `every` of
// waiting it calls `keepWaiting` on the caller's thread, holding none of the
// layer's locks, so that the caller can serve its window meanwhile (and its
// handlers may call the layer). When `keepWaiting` returns false the open
// gives up at once: it fails with MMSYSERR_ERROR, stores 0, and a device that
// opens after all is closed again. Empty: the open just waits, within its
// bound.
struct OpenWait {
    std::chrono::milliseconds every{0};
    std::function<bool()> keepWaiting;
};

class WaveInApi {
public:
    virtual ~WaveInApi() = default;

    virtual UINT waveInGetNumDevs() = 0;
    virtual MMRESULT waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic) = 0;
    // Stores the new handle (never 0) in *phwi, or 0 when the open fails.
    virtual MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                                std::uintptr_t dwCallback, std::uintptr_t dwInstance, DWORD fdwOpen) = 0;
    virtual MMRESULT waveInStart(HWAVEIN hwi) = 0;
    virtual MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) = 0;
    virtual MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) = 0;
    virtual MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) = 0;
    // Stops input; a buffer still queued is handed back marked WHDR_DONE.
    virtual MMRESULT waveInReset(HWAVEIN hwi) = 0;
    virtual MMRESULT waveInClose(HWAVEIN hwi) = 0;

    // Rests (never spins) until WHDR_DONE is set in the queued header, the
    // device has failed, or the timeout has passed.
    virtual WaitResult waveInWaitDone(HWAVEIN hwi, const WAVEHDR* pwh, std::chrono::milliseconds timeout) = 0;
    // Why the device failed, in words for the user; empty while it has not.
    virtual std::string waveInFailure(HWAVEIN hwi) = 0;
    // Why the last waveInOpen failed, in words for the user (the platform's
    // own, such as "Device or resource busy"), and in *puDeviceID the
    // device it was about (for WAVE_MAPPER, the first one tried); empty
    // when it opened, was given up, or the layer cannot tell.
    virtual std::string waveInOpenFailure(UINT* /*puDeviceID*/) { return {}; }
    // What the opens from now on do while they wait (see OpenWait). A layer
    // whose opens never wait for long may ignore it.
    virtual void waveInSetOpenWait(OpenWait /*wait*/) {}
    // The number of the device that the handle was opened on; for an open of
    // WAVE_MAPPER, the device the layer chose.
    virtual MMRESULT waveInGetID(HWAVEIN hwi, UINT* puDeviceID) = 0;
    // The number of the device that the layer knows by `name`, a name of its
    // own platform's (an ALSA device name); the layer may list the device
    // for it. MMSYSERR_BADDEVICEID when it knows none.
    virtual MMRESULT waveInFindDevice(const std::string& name, UINT* puDeviceID) = 0;
    // Why the last list may lack inputs: devices that did not answer in
    // time, in words for the user ("the sound server does not answer");
    // empty when every device answered.
    virtual std::string waveInNoAnswer() = 0;
};

}  // namespace tonehark
