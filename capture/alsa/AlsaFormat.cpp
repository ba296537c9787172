#include "capture/alsa/AlsaFormat.h"

namespace tonehark {

int SetCaptureFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, unsigned bitsPerSample, unsigned channels,
                     unsigned rate)
{
    const snd_pcm_format_t format = bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    int err = 0;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0) {
        return err;
    }
    return 0;
}

}  // namespace tonehark
