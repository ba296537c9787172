#include "capture/CaptureLoop.h"

#include "analysis/SpectrumBars.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tonehark {

namespace {

constexpr DWORD BlockBytes = BlockSamples * sizeof(SampleBlock::value_type);  // 1024
constexpr UINT HeaderSize = sizeof(WAVEHDR);

const char* const OpenFailedText = "Wave input device didn't open!!";
const char* const StoppedText = "Audio input stopped: ";
const char* const MessageTitle = "Woops";
const char* const UnknownFailure = "the input device failed";

}  // namespace

CaptureLoop::CaptureLoop(WaveInApi& api, Window window)
    : Api(api),
      Win(std::move(window))
{
}

void CaptureLoop::Start_Click()
{
    // Once the program is ending no capture starts.
    if (EndRequested) {
        return;
    }
    const UINT device = Win.deviceBox.selectedDevice().value_or(WAVE_MAPPER);

    // A press while the device opens or the loop runs reaches here from the
    // event pump, nested in the Start that opened it; the one handle and
    // header are in use, so that Start is asked to go on from the other
    // device once it has let go of this one.
    if (Opening || Capturing) {
        if (device == WAVE_MAPPER || device == Device) {
            // No other input is asked for: the list shows the one in hand.
            SwitchTo.reset();
            SelectDevice(Win.deviceBox, Device);
        } else {
            SwitchTo = device;
        }
        return;
    }

    for (std::optional<UINT> next = device; next && !EndRequested;) {
        next = Capture(*next);
    }
}

std::optional<UINT> CaptureLoop::Capture(UINT device)
{
    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 1;
    WaveFormat.nSamplesPerSec = CaptureRate;
    WaveFormat.wBitsPerSample = 16;
    WaveFormat.nBlockAlign = static_cast<WORD>(WaveFormat.nChannels * WaveFormat.wBitsPerSample / 8);
    WaveFormat.nAvgBytesPerSec = WaveFormat.nBlockAlign * WaveFormat.nSamplesPerSec;
    WaveFormat.cbSize = 0;

    // A failed open stores 0; a handle left from an earlier capture is
    // replaced either way.
    Device = device;
    SwitchTo.reset();
    OpenDevice(device);
    if (EndRequested) {
        // Close came while the device opened: the open was given up, and the
        // program ends without a word.
        return std::nullopt;
    }
    if (SwitchTo) {
        // Another device was asked for while this one opened: the open was
        // given up (or, had it worked just then, the device is let go).
        if (hWaveIn != 0) {
            Api.waveInClose(hWaveIn);
        }
        return SwitchTo;
    }
    if (hWaveIn == 0) {
        if (Win.openFailed) {
            Win.openFailed(device);
        } else {
            Win.messages.showMessage(OpenFailedText, MessageTitle, MessageIcon::Exclamation);
        }
        return std::nullopt;
    }

    // The list shows the device captured from, also the one that the layer
    // chose for WAVE_MAPPER.
    UINT opened = device;
    if (Api.waveInGetID(hWaveIn, &opened) == MMSYSERR_NOERROR) {
        Device = opened;
    }
    SelectDevice(Win.deviceBox, Device);

    Api.waveInStart(hWaveIn);
    Windows.restart();
    Capturing = true;
    ShowStuff();
    Capturing = false;
    // The keys whose judgement waited for what came after them are judged
    // on what came, also before another device is captured from.
    Windows.finish(Win.text, Win.keyListener);
    return EndRequested ? std::nullopt : SwitchTo;
}

void CaptureLoop::OpenDevice(UINT device)
{
    // The open may wait for a device or a sound server that is slow to
    // answer: meanwhile the window's events are handled, as during the wait
    // for a block, and Close, or Start for another device, gives the open
    // up.
    Opening = true;
    Api.waveInSetOpenWait({Win.pumpInterval, [this] {
                               Win.pumpEvents();
                               return !Leaving();
                           }});
    Api.waveInOpen(&hWaveIn, device, &WaveFormat, 0, 0, CALLBACK_NULL);
    Api.waveInSetOpenWait({});
    Opening = false;
}

void CaptureLoop::ShowStuff()
{
    DrawingSurface& Display = Win.display;
    bool firstBlock = true;

    do {
        WaveHeader.lpData = reinterpret_cast<char*>(InData.data());
        WaveHeader.dwBufferLength = BlockBytes;
        WaveHeader.dwFlags = 0;
        Api.waveInPrepareHeader(hWaveIn, &WaveHeader, HeaderSize);
        Api.waveInAddBuffer(hWaveIn, &WaveHeader, HeaderSize);

        // A block that does not come in time ends capture. The window's
        // events are handled during the wait, and Close ends it there.
        const std::chrono::milliseconds timeout = firstBlock ? FirstBlockTimeout : BlockTimeout;
        const WaitResult waited = WaitForBlock(timeout);
        if (EndRequested || hWaveIn == 0) {
            return;
        }
        if (SwitchTo) {
            // Start asked for another device while the block was awaited.
            ReleaseDevice();
            return;
        }
        if (waited != WaitResult::Done) {
            std::string reason = "no sound arrived for " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                                 " seconds";
            if (waited == WaitResult::Failed) {
                reason = Api.waveInFailure(hWaveIn);
                if (reason.empty()) {
                    reason = UnknownFailure;
                }
            }
            EndCapture(reason);
            return;
        }

        firstBlock = false;
        Api.waveInUnprepareHeader(hWaveIn, &WaveHeader, HeaderSize);

        Fft.RunFft(InData, OutData);
        DrawBars(OutData, BaseLine, BarScale, Display);
        Windows.analyse(InData, Win.text, Win.keyListener);

        Win.pumpEvents();
        if (EndRequested) {
            return;
        }
        if (SwitchTo) {
            // No buffer is queued between two turns.
            Api.waveInReset(hWaveIn);
            Api.waveInClose(hWaveIn);
            return;
        }
    } while (hWaveIn != 0);
}

WaitResult CaptureLoop::WaitForBlock(std::chrono::milliseconds timeout)
{
    // The wait rests on the layer's notification, a slice at a time; between
    // two slices the window's events are handled, as at the end of a turn.
    // The header stays queued meanwhile: the handlers leave it alone, and
    // Close resets the device, which hands it back.
    //
    // An input that pauses has the keys that wait for what follows them
    // judged on what it delivered: after a short pause those whose tones
    // have ended, after a long one also one still sounding (at the end of
    // the slice in which each pause is reached).
    std::chrono::milliseconds waited{0};
    for (;;) {
        const std::chrono::milliseconds slice = std::min(Win.pumpInterval, timeout - waited);
        const WaitResult result = Api.waveInWaitDone(hWaveIn, &WaveHeader, slice);
        if (result != WaitResult::TimedOut) {
            return result;
        }
        const std::chrono::milliseconds before = waited;
        waited += slice;
        if (waited >= timeout) {
            return result;
        }
        if (before < KeyWindows::LongPause && waited >= KeyWindows::LongPause) {
            Windows.settle(KeyWindows::Pause::Long, Win.text, Win.keyListener);
        } else if (before < KeyWindows::ShortPause && waited >= KeyWindows::ShortPause) {
            Windows.settle(KeyWindows::Pause::Short, Win.text, Win.keyListener);
        }
        Win.pumpEvents();
        if (Leaving()) {
            return result;
        }
    }
}

void CaptureLoop::ReleaseDevice()
{
    // Reset hands the queued header back, so it can be released before the
    // device is closed. The decoded text stays as it is.
    Api.waveInReset(hWaveIn);
    Api.waveInUnprepareHeader(hWaveIn, &WaveHeader, HeaderSize);
    Api.waveInClose(hWaveIn);
}

void CaptureLoop::EndCapture(const std::string& reason)
{
    ReleaseDevice();
    Win.messages.showMessage(StoppedText + reason, MessageTitle, MessageIcon::Exclamation);
}

void CaptureLoop::CloseDevice()
{
    Api.waveInReset(hWaveIn);
    Api.waveInClose(hWaveIn);
}

void CaptureLoop::requestEnd()
{
    EndRequested = true;
}

}  // namespace tonehark
