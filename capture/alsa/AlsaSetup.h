#pragma once

#include "capture/WaveIn.h"

#include <alsa/asoundlib.h>

#include <string>

namespace tonehark {

// Whether the format is one a capture device can be opened in: PCM, 8 or
// 16 bits, 1 to 8 channels, with nBlockAlign and nAvgBytesPerSec agreeing.
bool IsCapturablePcmFormat(const WAVEFORMATEX& format);

// What a failed snd_pcm_open means to the caller of waveInOpen: a device that
// is busy, one that is not there, or another fault.
MMRESULT OpenError(int error);

// "what (ALSA's words for error)", for the user.
std::string DescribeAlsaError(const char* what, int error);

// The device's period and buffer, in frames, as it took them.
struct CaptureBuffering {
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t bufferFrames = 0;
};

// Sets the capture format and the buffering of an open device; the error of
// the first step that failed, or 0. `badFormat` tells that the device does
// not take the format at all.
int ConfigureCapture(snd_pcm_t* pcm, const WAVEFORMATEX& format, bool& badFormat, CaptureBuffering& buffering);

}  // namespace tonehark
