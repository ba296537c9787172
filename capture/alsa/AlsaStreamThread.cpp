#include "capture/alsa/AlsaStream.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// What the device thread of an AlsaStream does: it opens the device, carries
// out the callers' requests, reads the audio while it runs, and closes the
// device when asked, whenever its calls come back.

namespace tonehark {

namespace {

// Without a wake-up for this long, the device thread checks the device
// anyway: some plugins fall silent instead of reporting that their server
// went away. While sound flows the device wakes the thread sooner.
constexpr int HealthCheckMs = 250;
constexpr int MaxSilentErrors = 20;

}  // namespace

void AlsaStream::run()
{
    pthread_setname_np(pthread_self(), "tonehark-input");
    std::string failure;
    const MMRESULT opened = openDevice(failure);
    {
        const std::lock_guard guard(Lock);
        OpenResult = opened;
        OpenFailure = std::move(failure);
        OpenState = opened == MMSYSERR_NOERROR ? Opening::Opened : Opening::Failed;
        Changed.notify_all();
    }
    if (opened == MMSYSERR_NOERROR) {
        serve();
        snd_pcm_close(Pcm);
        Pcm = nullptr;
    }
    {
        const std::lock_guard guard(Lock);
        Requests.finish();
        Changed.notify_all();
    }
    Ended->finish();
}

MMRESULT AlsaStream::openDevice(std::string& failure)
{
    int err = snd_pcm_open(&Pcm, PcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        Pcm = nullptr;
        failure = snd_strerror(err);
        return OpenError(err);
    }
    bool badFormat = false;
    err = ConfigureCapture(Pcm, Format, badFormat, Buffering);
    const int pcmFds = err < 0 ? 0 : snd_pcm_poll_descriptors_count(Pcm);
    if (err < 0 || pcmFds <= 0 || Buffering.periodFrames == 0 || Buffering.bufferFrames < Buffering.periodFrames) {
        snd_pcm_close(Pcm);
        Pcm = nullptr;
        const std::string format = std::to_string(Format.wBitsPerSample) + "-bit samples at " +
                                   std::to_string(Format.nSamplesPerSec) + " Hz";
        failure = badFormat ? DescribeAlsaError(("it does not capture " + format).c_str(), err)
                  : err < 0 ? DescribeAlsaError("it cannot be set up", err)
                            : "it cannot be set up to capture " + format;
        return badFormat ? WAVERR_BADFORMAT : err < 0 ? OpenError(err) : MMSYSERR_ERROR;
    }
    Fds.resize(1 + static_cast<std::size_t>(pcmFds));
    Fds[0] = {WakeFd, POLLIN, 0};
    snd_pcm_poll_descriptors(Pcm, Fds.data() + 1, static_cast<unsigned>(pcmFds));
    return MMSYSERR_NOERROR;
}

void AlsaStream::serve()
{
    bool running = false;
    // The last request carried out, as this thread last told it: the lock
    // is taken only when there is something new to tell.
    std::uint64_t told = 0;
    const auto handled = [&](std::uint64_t request) {
        if (request != told) {
            told = request;
            const std::lock_guard guard(Lock);
            Requests.carriedOut(request);
            Changed.notify_all();
        }
    };
    for (;;) {
        Wanted want = Wanted::Idle;
        std::uint64_t request = 0;
        bool failed = false;
        {
            const std::lock_guard guard(Lock);
            want = Requests.wanted();
            request = Requests.last();
            failed = !Failure.empty();
        }
        if (want != Wanted::Running && running) {
            snd_pcm_drop(Pcm);
            running = false;
        }
        if (want == Wanted::Closed) {
            return;
        }
        if (want == Wanted::Idle || failed) {
            handled(request);
            waitForRequest(-1);
            continue;
        }
        if (!running) {
            if (!startDevice()) {
                continue;
            }
            running = true;
        }
        handled(request);
        readTurn(request);
    }
}

void AlsaStream::waitForRequest(int timeoutMs)
{
    pollfd fd{WakeFd, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN) != 0) {
        eventfd_t drained = 0;
        eventfd_read(WakeFd, &drained);
    }
}

bool AlsaStream::startDevice()
{
    Pacer.restart(static_cast<double>(Buffering.bufferFrames));
    SilentErrors = 0;
    int err = 0;
    if (snd_pcm_state(Pcm) != SND_PCM_STATE_PREPARED) {
        err = snd_pcm_prepare(Pcm);
    }
    if (err >= 0) {
        err = snd_pcm_start(Pcm);
    }
    if (err < 0) {
        fail(DescribeAlsaError("the input device did not start", err));
        return false;
    }
    return true;
}

void AlsaStream::readTurn(std::uint64_t request)
{
    const double period = static_cast<double>(Buffering.periodFrames);
    if (Pacer.refill() < period) {
        // Ahead of real time: rest until a period's worth is due.
        waitForRequest(Pacer.restMs(period));
        return;
    }
    const int ready = poll(Fds.data(), Fds.size(), HealthCheckMs);
    if (ready < 0) {
        if (errno == EINTR) {
            return;
        }
        fail(std::string("the input device cannot be watched (") + std::strerror(errno) + ")");
        return;
    }
    if ((Fds[0].revents & POLLIN) != 0) {
        // A request came: the caller's loop looks at it first.
        eventfd_t drained = 0;
        eventfd_read(WakeFd, &drained);
        return;
    }
    unsigned short revents = 0;
    if (ready > 0) {
        snd_pcm_poll_descriptors_revents(Pcm, Fds.data() + 1, static_cast<unsigned>(Fds.size() - 1), &revents);
    }
    std::size_t frames = 0;
    if (!readAvailable((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0, request, frames)) {
        return;
    }
    if (ready > 0 && frames == 0) {
        // Woken for nothing: rest for a period, so that a plugin whose
        // descriptor stays ready without data cannot keep this thread spinning.
        waitForRequest(static_cast<int>(std::ceil(period * 1000 / Format.nSamplesPerSec)));
    }
}

bool AlsaStream::readAvailable(bool pollError, std::uint64_t request, std::size_t& frames)
{
    frames = 0;
    // A new request (reset, close) is looked at between two reads.
    while (!Requests.newerThan(request)) {
        const auto room = static_cast<snd_pcm_uframes_t>(std::min(Pacer.credit(), static_cast<double>(ChunkFrames)));
        if (room == 0) {
            return true;
        }
        const snd_pcm_sframes_t got = snd_pcm_readi(Pcm, Chunk.data(), room);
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
        Pacer.spend(static_cast<double>(got));
        frames += static_cast<std::size_t>(got);
        bool delivered = false;
        {
            // Once a new request has come (a reset, which cleared the ring as
            // it counted its request, or a close), nothing read is kept.
            const std::lock_guard guard(Lock);
            if (!Requests.newerThan(request)) {
                delivered = Buffers.push(Chunk.data(), static_cast<std::size_t>(got) * FrameBytes);
            }
        }
        // Told after the lock is let go, so that the waiter, once woken,
        // does not go back to sleep on it.
        if (delivered) {
            Changed.notify_all();
        }
        if (static_cast<snd_pcm_uframes_t>(got) < room) {
            return true;
        }
    }
    return true;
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
                            : DescribeAlsaError("the input device stopped working", err));
        return false;
    }
    return true;
}

}  // namespace tonehark
