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
    // A press while the device opens or the loop runs reaches here from the
    // event pump; the one handle and header are in use, so the press is
    // ignored. Once the program is ending no capture starts.
    if (Opening || Capturing || EndRequested) {
        return;
    }

    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 1;
    WaveFormat.nSamplesPerSec = CaptureRate;
    WaveFormat.wBitsPerSample = 16;
    WaveFormat.nBlockAlign = static_cast<WORD>(WaveFormat.nChannels * WaveFormat.wBitsPerSample / 8);
    WaveFormat.nAvgBytesPerSec = WaveFormat.nBlockAlign * WaveFormat.nSamplesPerSec;
    WaveFormat.cbSize = 0;

    const UINT device = Win.deviceBox.selectedDevice().value_or(WAVE_MAPPER);

    // A failed open stores 0; a handle left from an earlier capture is
    // replaced either way.
    OpenDevice(device);
    if (EndRequested) {
        // Close came while the device opened: the open was given up, and the
        // program ends without a word.
        return;
    }
    if (hWaveIn == 0) {
        Win.messages.showMessage(OpenFailedText, MessageTitle, MessageIcon::Exclamation);
        return;
    }

    Api.waveInStart(hWaveIn);
    Windows.restart();
    Capturing = true;
    ShowStuff();
    Capturing = false;
    // The keys whose judgement waited for what came after them are judged
    // on what came.
    Windows.finish(Win.text, Win.keyListener);
}

void CaptureLoop::OpenDevice(UINT device)
{
    // The open may wait for a device or a sound server that is slow to
    // answer: meanwhile the window's events are handled, as during the wait
    // for a block, and Close gives the open up.
    Opening = true;
    Api.waveInSetOpenWait({Win.pumpInterval, [this] {
                               Win.pumpEvents();
                               return !EndRequested;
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
    } while (hWaveIn != 0);
}

WaitResult CaptureLoop::WaitForBlock(std::chrono::milliseconds timeout)
{
    // The wait rests on the layer's notification, a slice at a time; between
    // two slices the window's events are handled, as at the end of a turn.
    // The header stays queued meanwhile: the handlers leave it alone, and
    // Close resets the device, which hands it back.
    std::chrono::milliseconds waited{0};
    for (;;) {
        const std::chrono::milliseconds slice = std::min(Win.pumpInterval, timeout - waited);
        const WaitResult result = Api.waveInWaitDone(hWaveIn, &WaveHeader, slice);
        if (result != WaitResult::TimedOut) {
            return result;
        }
        waited += slice;
        if (waited >= timeout) {
            return result;
        }
        Win.pumpEvents();
        if (EndRequested) {
            return result;
        }
    }
}

void CaptureLoop::EndCapture(const std::string& reason)
{
    // Reset hands the queued header back, so it can be released before the
    // device is closed. The decoded text stays as it is.
    Api.waveInReset(hWaveIn);
    Api.waveInUnprepareHeader(hWaveIn, &WaveHeader, HeaderSize);
    Api.waveInClose(hWaveIn);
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
