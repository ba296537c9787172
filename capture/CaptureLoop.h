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
#include <optional>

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
        // Told in place of the window's message when the device did not
        // open, with the device tried: a command line says why in its own
        // words. Unset: the window's message.
        std::function<void(UINT device)> openFailed = {};
    };

    CaptureLoop(WaveInApi& api, Window window);

    // Start: fills WaveFormat, opens the selected device (WAVE_MAPPER with no
    // entry selected) and, when it opened, selects the entry of the device
    // that opened, starts it and runs ShowStuff. Returns when capture has
    // ended. The window's events are handled while the device opens, too.
    //
    // Pressed again while the device opens or capture runs (from the event
    // pump), with another entry selected: the open is given up, or the
    // capture ends between two blocks (the device released, no message),
    // and the device of that entry is opened in its place; the text and its
    // keys stay. With the entry of the device in hand, or none selected, the
    // press changes nothing but the device list, which shows that device's
    // entry again.
    void Start_Click();

    // The device teardown of Close: waveInReset, then waveInClose, on
    // whatever handle is held.
    void CloseDevice();

    // Asks a running loop to leave right after the current event-pump step;
    // the program is ending.
    void requestEnd();

    bool capturing() const { return Capturing; }
    // The device captured from, or being opened, while capturing() or
    // opening(): for WAVE_MAPPER, once open, the one the layer chose.
    UINT device() const { return Device; }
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
    // open waits; once Close or a press of Start for another device has
    // come, the open gives up and stores 0.
    void OpenDevice(UINT device);
    // Opens `device` and captures from it until capture ends; returns the
    // device to go on with when a press of Start asked for another.
    std::optional<UINT> Capture(UINT device);
    void ShowStuff();
    // Whether the loop is to leave now: the program is ending, or capture is
    // to go on from another device.
    bool Leaving() const { return EndRequested || SwitchTo.has_value(); }
    // Waits for the queued block, handling the window's events meanwhile;
    // returns early once the program is ending (EndRequested).
    WaitResult WaitForBlock(std::chrono::milliseconds timeout);
    // Stops the device, releases the header and closes the device.
    void ReleaseDevice();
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
    UINT Device = WAVE_MAPPER;
    std::optional<UINT> SwitchTo;  // asked for by Start while the device opens or capture runs
};

}  // namespace tonehark
