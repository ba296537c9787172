#include "capture/AlsaStream.h"

#include "capture/AlsaFormat.h"
#include "capture/HeaderFlags.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tonehark {

namespace {

// The device delivers a period at a time, so a block is complete at most one
// period after its last sample arrived. About one block (46 ms) a period keeps
// the wake-ups of the reader, and of the sound server's client, few.
constexpr unsigned PeriodMicroseconds = 50'000;
constexpr unsigned BufferMicroseconds = 500'000;
// Without a wake-up for this long, the reader checks the device anyway: some
// plugins fall silent instead of reporting that their server went away.
constexpr int HealthCheckMs = 250;
constexpr std::size_t ChunkFrames = 1024;
constexpr int MaxSilentErrors = 20;

std::string Describe(const char* what, int error)
{
    return std::string(what) + " (" + snd_strerror(error) + ")";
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

// Sets the capture format and the buffering; the error of the first step
// that failed, or 0.
int Configure(snd_pcm_t* pcm, const WAVEFORMATEX& f, bool& badFormat)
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
            snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
            snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
            err = snd_pcm_hw_params(pcm, hw);
        }
        snd_pcm_uframes_t periodFrames = 0;
        if (err >= 0 && (err = snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr)) >= 0 &&
            (err = snd_pcm_sw_params_current(pcm, sw)) >= 0 &&
            (err = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames)) >= 0) {
            err = snd_pcm_sw_params(pcm, sw);
        }
    }
    snd_pcm_sw_params_free(sw);
    snd_pcm_hw_params_free(hw);
    return err < 0 ? err : 0;
}

}  // namespace

bool IsCapturablePcmFormat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 8 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
           f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

std::unique_ptr<AlsaStream> AlsaStream::Open(const std::string& pcmName, const WAVEFORMATEX& format,
                                             MMRESULT& error)
{
    if (!IsCapturablePcmFormat(format)) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        error = OpenError(err);
        return nullptr;
    }
    bool badFormat = false;
    err = Configure(pcm, format, badFormat);
    if (err < 0) {
        snd_pcm_close(pcm);
        error = badFormat ? WAVERR_BADFORMAT : OpenError(err);
        return nullptr;
    }
    std::unique_ptr<AlsaStream> stream(new AlsaStream(pcm, format.nBlockAlign, format.nAvgBytesPerSec));
    if (stream->WakeFd < 0) {
        error = MMSYSERR_ERROR;
        return nullptr;
    }
    error = MMSYSERR_NOERROR;
    return stream;
}

AlsaStream::AlsaStream(snd_pcm_t* pcm, std::size_t frameBytes, std::size_t ringBytes)
    : Pcm(pcm),
      FrameBytes(frameBytes),
      WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      Chunk(ChunkFrames * frameBytes),
      Ring(ringBytes, frameBytes)
{
}

AlsaStream::~AlsaStream()
{
    shutdown();
    stopThread();
    snd_pcm_close(Pcm);
    if (WakeFd >= 0) {
        close(WakeFd);
    }
}

MMRESULT AlsaStream::start()
{
    {
        const std::lock_guard guard(Lock);
        if (!Failure.empty() || Closed) {
            return MMSYSERR_ERROR;
        }
        if (Started) {
            return MMSYSERR_NOERROR;
        }
    }
    int err = 0;
    if (snd_pcm_state(Pcm) != SND_PCM_STATE_PREPARED) {
        err = snd_pcm_prepare(Pcm);
    }
    if (err >= 0) {
        err = snd_pcm_start(Pcm);
    }
    if (err < 0) {
        fail(Describe("the input device did not start", err));
        return MMSYSERR_ERROR;
    }
    {
        const std::lock_guard guard(Lock);
        Started = true;
    }
    Reader = std::thread([this] { run(); });
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::addBuffer(WAVEHDR* header)
{
    const std::lock_guard guard(Lock);
    if (!Failure.empty() || Closed) {
        return MMSYSERR_ERROR;
    }
    header->dwBytesRecorded = 0;
    ChangeFlags(*header, WHDR_INQUEUE, WHDR_DONE);
    Queue.push_back(header);
    deliverLocked();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::reset()
{
    stopThread();
    snd_pcm_drop(Pcm);
    const std::lock_guard guard(Lock);
    for (WAVEHDR* header : Queue) {
        ChangeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
    }
    Queue.clear();
    Ring.clear();
    Started = false;
    Changed.notify_all();
    return MMSYSERR_NOERROR;
}

bool AlsaStream::hasQueuedBuffers() const
{
    const std::lock_guard guard(Lock);
    return !Queue.empty();
}

WaitResult AlsaStream::waitDone(const WAVEHDR* header, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(Lock);
    const auto settled = [&] { return (LoadFlags(*header) & WHDR_DONE) != 0 || !Failure.empty() || Closed; };
    Changed.wait_for(lock, timeout, settled);
    if ((LoadFlags(*header) & WHDR_DONE) != 0) {
        return WaitResult::Done;
    }
    return settled() ? WaitResult::Failed : WaitResult::TimedOut;
}

std::string AlsaStream::failure() const
{
    const std::lock_guard guard(Lock);
    return Failure;
}

void AlsaStream::shutdown()
{
    const std::lock_guard guard(Lock);
    Closed = true;
    Changed.notify_all();
}

void AlsaStream::run()
{
    const int pcmFds = snd_pcm_poll_descriptors_count(Pcm);
    if (pcmFds <= 0) {
        fail("the input device cannot be watched");
        return;
    }
    std::vector<pollfd> fds(1 + static_cast<std::size_t>(pcmFds));
    fds[0] = {WakeFd, POLLIN, 0};
    snd_pcm_poll_descriptors(Pcm, fds.data() + 1, static_cast<unsigned>(pcmFds));

    while (!Stopping.load()) {
        const int ready = poll(fds.data(), fds.size(), HealthCheckMs);
        if (Stopping.load()) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            fail(std::string("the input device cannot be watched (") + std::strerror(errno) + ")");
            return;
        }
        if (fds[0].revents & POLLIN) {
            eventfd_t drained = 0;
            eventfd_read(WakeFd, &drained);
        }
        unsigned short revents = 0;
        if (ready > 0) {
            snd_pcm_poll_descriptors_revents(Pcm, fds.data() + 1, static_cast<unsigned>(pcmFds), &revents);
        }
        if (!readAvailable((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
            return;
        }
    }
}

bool AlsaStream::readAvailable(bool pollError)
{
    for (;;) {
        const snd_pcm_uframes_t frames = Chunk.size() / FrameBytes;
        const snd_pcm_sframes_t got = snd_pcm_readi(Pcm, Chunk.data(), frames);
        if (got == -EAGAIN || got == 0) {
            if (!pollError) {
                return true;
            }
            // The device signals trouble but has nothing to read: find out what.
            const snd_pcm_state_t state = snd_pcm_state(Pcm);
            if (state == SND_PCM_STATE_XRUN) {
                if (!recover(-EPIPE)) {
                    return false;
                }
                pollError = false;
                continue;
            }
            // A running device may flag a passing error; one that keeps
            // flagging without delivering anything has stopped working.
            if (state == SND_PCM_STATE_RUNNING && ++SilentErrors < MaxSilentErrors) {
                return true;
            }
            fail(state == SND_PCM_STATE_DISCONNECTED ? std::string("the input device was disconnected")
                                                     : std::string("the input device reported an error"));
            return false;
        }
        if (got < 0) {
            SilentErrors = 0;
            if (!recover(static_cast<int>(got))) {
                return false;
            }
            continue;
        }
        SilentErrors = 0;
        {
            const std::lock_guard guard(Lock);
            Ring.push(Chunk.data(), static_cast<std::size_t>(got) * FrameBytes);
            deliverLocked();
        }
        if (static_cast<snd_pcm_uframes_t>(got) < frames) {
            return true;
        }
    }
}

bool AlsaStream::recover(int error)
{
    if (error == -ENODEV) {
        fail("the input device was disconnected");
        return false;
    }
    int err = snd_pcm_recover(Pcm, error, 1);
    if (err >= 0 && snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) {
        err = snd_pcm_start(Pcm);
    }
    if (err < 0) {
        fail(err == -ENODEV ? std::string("the input device was disconnected")
                            : Describe("the input device stopped working", err));
        return false;
    }
    return true;
}

void AlsaStream::deliverLocked()
{
    while (!Queue.empty()) {
        WAVEHDR* header = Queue.front();
        const std::size_t bytes = header->dwBufferLength / FrameBytes * FrameBytes;
        if (!Ring.pop(header->lpData, bytes)) {
            return;
        }
        header->dwBytesRecorded = static_cast<DWORD>(bytes);
        ChangeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
        Queue.pop_front();
        Changed.notify_all();
    }
}

void AlsaStream::fail(std::string reason)
{
    const std::lock_guard guard(Lock);
    if (Failure.empty()) {
        Failure = std::move(reason);
    }
    Changed.notify_all();
}

void AlsaStream::stopThread()
{
    if (!Reader.joinable()) {
        return;
    }
    Stopping.store(true);
    eventfd_write(WakeFd, 1);
    Reader.join();
    Stopping.store(false);
}

}  // namespace tonehark
