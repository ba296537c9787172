#pragma once

#include <alsa/asoundlib.h>

namespace tonehark {

// Narrows `hw` to interleaved capture of `bitsPerSample`-bit samples (8 bits
// unsigned, 16 bits signed little-endian), `channels` channels, at exactly
// `rate` frames a second. The error of the first step that failed, or 0.
int SetCaptureFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, unsigned bitsPerSample, unsigned channels,
                     unsigned rate);

}  // namespace tonehark
