/*
 * Opens an ALSA capture device without blocking, sets 16-bit mono at 11,025 Hz with the period and
 * buffer below, starts it and leaves a thread counting full 512-frame blocks. On failure the
 * constructor records why in Error and starts no thread; the destructor raises Stop, joins Reader
 * and only then closes the handle.
 */
#include "bench/PlainCapture.h"

#include "capture/alsa/AlsaFormat.h"

#include <array>
#include <cstdint>

namespace tonehark::bench {

namespace {

constexpr unsigned Rate = 11'025;
constexpr snd_pcm_uframes_t BlockFrames = 512;
constexpr unsigned PeriodMicroseconds = 50'000;
constexpr unsigned BufferMicroseconds = 500'000;
// How long a wait for sound may take before the loop looks for a stop.
constexpr int WaitMs = 100;

// Joins the step's name to ALSA's text for the negative code, as in "open: " followed by that
// text.
std::string Describe(const char* what, int error)
{
    return std::string(what) + ": " + snd_strerror(error);
}

// The format, then the period before the buffer, as the program sets them;
// the thread is woken once a period.
int Configure(snd_pcm_t* pcm)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_alloca(&sw);
    unsigned period = PeriodMicroseconds;
    unsigned buffer = BufferMicroseconds;
    snd_pcm_uframes_t periodFrames = 0;
    int err = 0;
    // Each step runs only if every earlier one succeeded, and the first negative code is returned.
    // The period size is read back after snd_pcm_hw_params because the near setters may pick
    // another time; avail_min is set to it so snd_pcm_wait returns only once a whole period is
    // waiting.
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 || (err = SetCaptureFormat(pcm, hw, 16, 1, Rate)) < 0 ||
        (err = snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr)) < 0 ||
        (err = snd_pcm_hw_params(pcm, hw)) < 0 ||
        (err = snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr)) < 0 ||
        (err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames)) < 0 || (err = snd_pcm_sw_params(pcm, sw)) < 0) {
        return err;
    }
    return 0;
}

}  // namespace

PlainCapture::PlainCapture(const std::string& pcm)
{
    // Opened non-blocking, so snd_pcm_readi gives -EAGAIN instead of waiting and the loop stays
    // free to see Stop.
    int err = snd_pcm_open(&Pcm, pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        Error = Describe("open", err);
        return;
    }
    if ((err = Configure(Pcm)) < 0 || (err = snd_pcm_start(Pcm)) < 0) {
        Error = Describe("set-up", err);
        return;
    }
    Reader = std::thread([this] { read(); });
}

PlainCapture::~PlainCapture()
{
    Stop = true;
    if (Reader.joinable())
        Reader.join();
    if (Pcm != nullptr)
        snd_pcm_close(Pcm);
}

// Waits for a block, reads it, and starts over; an overrun or another
// recoverable error restarts the device.
void PlainCapture::read()
{
    std::array<std::int16_t, BlockFrames> block{};
    snd_pcm_uframes_t filled = 0;
    // filled survives between waits, so one block may gather over several reads; Blocks counts
    // only full blocks of 512 frames, about 46 ms each.
    while (!Stop) {
        const int ready = snd_pcm_wait(Pcm, WaitMs);
        if (ready < 0) {
            // A failed wait is recovered and capture restarted; a timeout returns 0 and falls
            // through to a read that gives -EAGAIN.
            snd_pcm_recover(Pcm, ready, 1);
            snd_pcm_start(Pcm);
            continue;
        }
        for (;;) {
            const snd_pcm_sframes_t got = snd_pcm_readi(Pcm, block.data() + filled, BlockFrames - filled);
            if (got == -EAGAIN)
                break;
            if (got < 0) {
                snd_pcm_recover(Pcm, static_cast<int>(got), 1);
                snd_pcm_start(Pcm);
                break;
            }
            filled += static_cast<snd_pcm_uframes_t>(got);
            if (filled == BlockFrames) {
                filled = 0;
                ++Blocks;
            }
        }
    }
}

}  // namespace tonehark::bench
