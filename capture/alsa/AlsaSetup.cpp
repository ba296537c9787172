#include "capture/alsa/AlsaSetup.h"

#include "capture/alsa/AlsaFormat.h"

#include <cerrno>

namespace tonehark {

namespace {

// The device delivers a period at a time, and wakes the device thread once a
// period, so a block is complete at most one period after its last sample
// arrived. A sound server's plugin takes the period as its fragment, and the
// server then sends the sound a fragment at a time: a shorter period wakes the
// server's client more often too. A period a little longer than one block of
// the capture loop (46 ms) wakes the device thread, the server's client and
// the loop about once a block each. The period is set first, so that the
// buffer (about half a second) is a whole number of periods.
constexpr unsigned PeriodMicroseconds = 50'000;
constexpr unsigned BufferMicroseconds = 500'000;

}  // namespace

bool IsCapturablePcmFormat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 8 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
           f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

MMRESULT OpenError(int error)
{
    switch (-error) {
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return MMSYSERR_NODRIVER;
    default:
        return MMSYSERR_ERROR;
    }
}

std::string DescribeAlsaError(const char* what, int error)
{
    return std::string(what) + " (" + snd_strerror(error) + ")";
}

int ConfigureCapture(snd_pcm_t* pcm, const WAVEFORMATEX& f, bool& badFormat, CaptureBuffering& buffering)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_sw_params_t* sw = nullptr;
    int err = snd_pcm_hw_params_malloc(&hw);
    if (err >= 0) {
        err = snd_pcm_sw_params_malloc(&sw);
    }
    badFormat = false;
    if (err >= 0) {
        unsigned period = PeriodMicroseconds;
        unsigned buffer = BufferMicroseconds;
        if ((err = snd_pcm_hw_params_any(pcm, hw)) >= 0 &&
            (err = SetCaptureFormat(pcm, hw, f.wBitsPerSample, f.nChannels, f.nSamplesPerSec)) < 0) {
            badFormat = true;
        }
        if (err >= 0) {
            snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
            snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
            err = snd_pcm_hw_params(pcm, hw);
        }
        if (err >= 0 && (err = snd_pcm_hw_params_get_period_size(hw, &buffering.periodFrames, nullptr)) >= 0 &&
            (err = snd_pcm_hw_params_get_buffer_size(hw, &buffering.bufferFrames)) >= 0 &&
            (err = snd_pcm_sw_params_current(pcm, sw)) >= 0 &&
            (err = snd_pcm_sw_params_set_avail_min(pcm, sw, buffering.periodFrames)) >= 0) {
            err = snd_pcm_sw_params(pcm, sw);
        }
    }
    snd_pcm_sw_params_free(sw);
    snd_pcm_hw_params_free(hw);
    return err < 0 ? err : 0;
}

}  // namespace tonehark
