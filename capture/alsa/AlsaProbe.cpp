#include "capture/alsa/AlsaProbe.h"

#include "capture/alsa/AlsaFormat.h"

#include <alsa/asoundlib.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace tonehark {

namespace {

struct StandardFormat {
    DWORD bit;
    unsigned rate;
    unsigned channels;
    unsigned bitsPerSample;
};

constexpr std::array<StandardFormat, 12> StandardFormats{{
    {WAVE_FORMAT_1M08, 11025, 1, 8},  {WAVE_FORMAT_1S08, 11025, 2, 8},
    {WAVE_FORMAT_1M16, 11025, 1, 16}, {WAVE_FORMAT_1S16, 11025, 2, 16},
    {WAVE_FORMAT_2M08, 22050, 1, 8},  {WAVE_FORMAT_2S08, 22050, 2, 8},
    {WAVE_FORMAT_2M16, 22050, 1, 16}, {WAVE_FORMAT_2S16, 22050, 2, 16},
    {WAVE_FORMAT_4M08, 44100, 1, 8},  {WAVE_FORMAT_4S08, 44100, 2, 8},
    {WAVE_FORMAT_4M16, 44100, 1, 16}, {WAVE_FORMAT_4S16, 44100, 2, 16},
}};

bool Supports(snd_pcm_t* pcm, const snd_pcm_hw_params_t* any, const StandardFormat& f, snd_pcm_hw_params_t* work)
{
    snd_pcm_hw_params_copy(work, any);
    return SetCaptureFormat(pcm, work, f.bitsPerSample, f.channels, f.rate) == 0;
}

// `abandoned` is set once the caller has stopped waiting: the probe then
// ends at its next step.
ProbeResult ProbeNow(const std::string& name, const std::atomic<bool>& abandoned)
{
    ProbeResult result;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
        return result;
    }
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_t* work = nullptr;
    if (snd_pcm_hw_params_malloc(&any) >= 0 && snd_pcm_hw_params_malloc(&work) >= 0 &&
        snd_pcm_hw_params_any(pcm, any) >= 0) {
        for (const StandardFormat& f : StandardFormats) {
            if (abandoned.load()) {
                break;
            }
            if (Supports(pcm, any, f, work)) {
                result.formats |= f.bit;
                result.channels = std::max<WORD>(result.channels, static_cast<WORD>(f.channels));
            }
        }
    }
    snd_pcm_hw_params_free(work);
    snd_pcm_hw_params_free(any);
    snd_pcm_close(pcm);
    return result;
}

}  // namespace

// Shared between the caller and the probing thread, which may outlive the
// caller's wait. The result is written before the call is finished, and read
// only after it is.
struct FormatProbe::State {
    ProbeResult result;
    std::atomic<bool> abandoned{false};
};

FormatProbe::FormatProbe(const std::string& pcm)
    : Shared(std::make_shared<State>()),
      Call(std::make_shared<PendingCall>()),
      Worker([state = Shared, call = Call, pcm] {
          pthread_setname_np(pthread_self(), "tonehark-probe");
          state->result = ProbeNow(pcm, state->abandoned);
          call->finish();
      })
{
}

FormatProbe::~FormatProbe()
{
    if (Worker.joinable()) {
        Shared->abandoned.store(true);
        Worker.detach();
    }
}

ProbeResult FormatProbe::finish(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (Call->waitFinished(std::max(left, std::chrono::milliseconds::zero()))) {
        Worker.join();
        return Shared->result;
    }
    // A device that does not answer is reported unsupported; its probe ends
    // whenever ALSA lets it.
    Shared->abandoned.store(true);
    Worker.detach();
    ProbeResult none;
    none.answered = false;
    none.pending = Call;
    return none;
}

ProbeResult ProbeCaptureFormats(const std::string& pcm, std::chrono::milliseconds deadline)
{
    FormatProbe probe(pcm);
    return probe.finish(std::chrono::steady_clock::now() + deadline);
}

}  // namespace tonehark
