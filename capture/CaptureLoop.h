#pragma once

#include "analysis/AudioFFT.h"
#include "analysis/Block.h"
#include "analysis/DecodedText.h"
#include "analysis/DrawingSurface.h"
#include "analysis/KeyDetector.h"
#include "analysis/KeyWindows.h"
#include "capture/DeviceList.h"
#include "capture/UserMessages.h"
#include "capture/WaveIn.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace tonehark {

// The capture state of the main window and the block loop that drives the
// analysis: Start opens the chosen device and runs block after block
// (capture, transform, bars, keys, pending window events) until capture ends.
class CaptureLoop {
public:
    // While a block is awaited, the window's events are handled whenever
    // this much of waiting has passed. The time they take is not counted
    // against the timeouts below. While the device opens, they are handled
    // as often; there the layer's own bound holds.
    static constexpr std::chrono::milliseconds PumpInterval{40};

    struct Window {
        DeviceBox& deviceBox;
        DrawingSurface& display;
        DecodedText& text;
        UserMessages& messages;
        std::function<void()> pumpEvents;  // handles the window events pending now
        KeyListener* keyListener = nullptr;  // hears when each key was heard, if set
        // How often pumpEvents runs while a block is awaited: a window's
        // events want PumpInterval; what has no window may wait longer and
        // wake less often.
        std::chrono::milliseconds pumpInterval = PumpInterval;
    };

    CaptureLoop(WaveInApi& api, Window window);

    // Start: fills WaveFormat, opens the selected device (WAVE_MAPPER with no
    // entry selected) and, when it opened, starts it and runs ShowStuff.
    // Returns when capture has ended. The window's events are handled while
    // the device opens, too. Ignored while the device opens or capture runs.
    void Start_Click();

    // The device teardown of Close: waveInReset, then waveInClose, on
    // whatever handle is held.
    void CloseDevice();

    // Asks a running loop to leave right after the current event-pump step;
    // the program is ending.
    void requestEnd();

    bool capturing() const { return Capturing; }
    // Samples analysed since the last capture began.
    std::int64_t samplesAnalysed() const { return Windows.samples(); }
    // Whether Start is waiting for the device to open.
    bool opening() const { return Opening; }

    // Set by the main window while it loads.
    std::int32_t BaseLine = 0;
    std::int32_t BarScale = 0;

    AudioFFT& audioFFT() { return Fft; }
    const KeyDetector& keyDetector() const { return Windows.keyDetector(); }
    const SampleBlock& inData() const { return InData; }
    const Spectrum& outData() const { return OutData; }
    HWAVEIN waveIn() const { return hWaveIn; }
    const WAVEFORMATEX& waveFormat() const { return WaveFormat; }

    // A block that has not arrived after this long ends capture. The first
    // block of a capture may take longer: a sound server or a device may need
    // seconds to start delivering (a wireless headset switching to its
    // microphone, a server rendering an idle sink in large chunks).
    static constexpr std::chrono::milliseconds FirstBlockTimeout{10000};
    static constexpr std::chrono::milliseconds BlockTimeout{2000};

private:
    // Opens the device into hWaveIn, handling the window's events while the
    // open waits; once Close has come, the open gives up and stores 0.
    void OpenDevice(UINT device);
    void ShowStuff();
    // Waits for the queued block, handling the window's events meanwhile;
    // returns early once the program is ending (EndRequested).
    WaitResult WaitForBlock(std::chrono::milliseconds timeout);
    void EndCapture(const std::string& reason);

    WaveInApi& Api;
    Window Win;

    AudioFFT Fft;
    KeyWindows Windows;
    SampleBlock InData{};
    Spectrum OutData{};

    HWAVEIN hWaveIn = 0;
    WAVEFORMATEX WaveFormat{};
    WAVEHDR WaveHeader{};

    bool Opening = false;
    bool Capturing = false;
    bool EndRequested = false;
};

}  // namespace tonehark
