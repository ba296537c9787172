#include "capture/alsa/AlsaStream.h"

#include "capture/HeaderFlags.h"
#include "capture/alsa/AlsaFormat.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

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
// Without a wake-up for this long, the device thread checks the device
// anyway: some plugins fall silent instead of reporting that their server
// went away. While sound flows the device wakes the thread sooner.
constexpr int HealthCheckMs = 250;
constexpr std::size_t ChunkFrames = 1024;
constexpr int MaxSilentErrors = 20;
// Pacing: the audio is taken at most this much faster than the format's rate
// in the long run (clocks of devices differ a little), and at most a device
// buffer's worth at once, which is the most a real device can have ready.
constexpr double PaceMargin = 1.05;

const char* const NoAnswer = "the input device does not answer";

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
// that failed, or 0. `periodFrames` and `bufferFrames` receive the sizes the
// device took.
int Configure(snd_pcm_t* pcm, const WAVEFORMATEX& f, bool& badFormat, snd_pcm_uframes_t& periodFrames,
              snd_pcm_uframes_t& bufferFrames)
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
        if (err >= 0 && (err = snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr)) >= 0 &&
            (err = snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames)) >= 0 &&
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

AlsaStream::Opened AlsaStream::Open(const std::string& pcm, const WAVEFORMATEX& format,
                                    std::chrono::milliseconds deadline, const OpenWait& wait)
{
    Opened opened;
    if (!IsCapturablePcmFormat(format)) {
        opened.error = WAVERR_BADFORMAT;
        return opened;
    }
    std::shared_ptr<AlsaStream> stream(new AlsaStream(pcm, format));
    if (stream->WakeFd < 0) {
        opened.error = MMSYSERR_ERROR;
        return opened;
    }
    // The thread holds the stream until it has closed the device.
    stream->DeviceThread = std::thread([stream] { stream->run(); });

    // The wait rests on the device thread's notification, in slices of
    // wait.every when there is a wait to call between them. The deadline is
    // kept on the clock: the device had the time that the caller spent too.
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    const bool sliced = wait.keepWaiting && wait.every > std::chrono::milliseconds::zero();
    const auto answered = [&] { return stream->OpenState != Opening::Pending; };
    std::unique_lock lock(stream->Lock);
    while (!answered()) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = sliced ? std::min(giveUp, now + wait.every) : giveUp;
        if (stream->Changed.wait_until(lock, until, answered) || std::chrono::steady_clock::now() >= giveUp) {
            break;
        }
        lock.unlock();
        const bool keepWaiting = wait.keepWaiting();
        lock.lock();
        if (!keepWaiting) {
            opened.givenUp = true;
            break;
        }
    }
    if (stream->OpenState == Opening::Failed) {
        opened.error = stream->OpenResult;
        lock.unlock();
        stream->DeviceThread.join();
        return opened;
    }
    if (stream->OpenState == Opening::Opened && !opened.givenUp) {
        opened.stream = std::move(stream);
        return opened;
    }
    // No answer in time, or no longer wanted: the device is closed as soon
    // as its open returns (at once if it has).
    stream->requestCloseLocked();
    lock.unlock();
    stream->DeviceThread.detach();
    opened.noAnswer = !opened.givenUp;
    opened.error = opened.givenUp ? MMSYSERR_ERROR : MMSYSERR_NODRIVER;
    opened.pending = stream->Ended;
    return opened;
}

AlsaStream::AlsaStream(std::string pcm, const WAVEFORMATEX& format)
    : PcmName(std::move(pcm)),
      Format(format),
      FrameBytes(format.nBlockAlign),
      WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      Chunk(ChunkFrames * FrameBytes),
      Ring(format.nAvgBytesPerSec, FrameBytes)
{
}

AlsaStream::~AlsaStream()
{
    // The device thread has ended by now (it holds the stream while it runs);
    // it may be this very thread, releasing the stream as it ends.
    if (DeviceThread.joinable()) {
        DeviceThread.detach();
    }
    if (WakeFd >= 0) {
        ::close(WakeFd);
    }
}

MMRESULT AlsaStream::start()
{
    {
        const std::lock_guard guard(Lock);
        if (!Failure.empty() || Want == Wanted::Closed) {
            return MMSYSERR_ERROR;
        }
        if (Want == Wanted::Running) {
            return MMSYSERR_NOERROR;
        }
        Want = Wanted::Running;
        ++Requests;
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::addBuffer(WAVEHDR* header)
{
    const std::lock_guard guard(Lock);
    if (!Failure.empty() || Want == Wanted::Closed) {
        return MMSYSERR_ERROR;
    }
    header->dwBytesRecorded = 0;
    ChangeFlags(*header, WHDR_INQUEUE, WHDR_DONE);
    Queue.push_back(header);
    if (deliverLocked()) {
        Changed.notify_all();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::reset()
{
    std::unique_lock lock(Lock);
    // The headers are the caller's again at once, whatever the device does;
    // what was read so far, or is being read now, is dropped.
    for (WAVEHDR* header : Queue) {
        ChangeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
    }
    Queue.clear();
    Ring.clear();
    Changed.notify_all();
    if (Want == Wanted::Closed) {
        return MMSYSERR_NOERROR;
    }
    Want = Wanted::Idle;
    const std::uint64_t request = ++Requests;
    wake();
    if (!Unanswered && !Changed.wait_for(lock, CallDeadline, [&] { return Handled >= request; })) {
        Unanswered = true;
    }
    if (Unanswered) {
        failLocked(NoAnswer);
    }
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
    const auto settled = [&] {
        return (LoadFlags(*header) & WHDR_DONE) != 0 || !Failure.empty() || Want == Wanted::Closed;
    };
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

void AlsaStream::close()
{
    std::unique_lock lock(Lock);
    requestCloseLocked();
    const bool finished =
        Finished || (!Unanswered && Changed.wait_for(lock, CallDeadline, [&] { return Finished; }));
    lock.unlock();
    // A device thread that is still held up closes the device on its own.
    if (finished) {
        DeviceThread.join();
    } else {
        DeviceThread.detach();
    }
}

void AlsaStream::requestCloseLocked()
{
    Want = Wanted::Closed;
    ++Requests;
    Changed.notify_all();
    wake();
}

void AlsaStream::wake()
{
    eventfd_write(WakeFd, 1);
}

void AlsaStream::run()
{
    pthread_setname_np(pthread_self(), "tonehark-input");
    const MMRESULT opened = openDevice();
    {
        const std::lock_guard guard(Lock);
        OpenResult = opened;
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
        Finished = true;
        Changed.notify_all();
    }
    Ended->finish();
}

MMRESULT AlsaStream::openDevice()
{
    int err = snd_pcm_open(&Pcm, PcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        Pcm = nullptr;
        return OpenError(err);
    }
    bool badFormat = false;
    err = Configure(Pcm, Format, badFormat, PeriodFrames, BufferFrames);
    const int pcmFds = err < 0 ? 0 : snd_pcm_poll_descriptors_count(Pcm);
    if (err < 0 || pcmFds <= 0 || PeriodFrames == 0 || BufferFrames < PeriodFrames) {
        snd_pcm_close(Pcm);
        Pcm = nullptr;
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
    // Handled as this thread, its only writer, last set it: the lock is taken
    // only when there is something new to tell.
    std::uint64_t told = 0;
    const auto handled = [&](std::uint64_t request) {
        if (request != told) {
            told = request;
            const std::lock_guard guard(Lock);
            Handled = request;
            Changed.notify_all();
        }
    };
    for (;;) {
        Wanted want = Wanted::Idle;
        std::uint64_t request = 0;
        bool failed = false;
        {
            const std::lock_guard guard(Lock);
            want = Want;
            request = Requests.load();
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
    Credit = static_cast<double>(BufferFrames);
    Refilled = std::chrono::steady_clock::now();
    SilentErrors = 0;
    int err = 0;
    if (snd_pcm_state(Pcm) != SND_PCM_STATE_PREPARED) {
        err = snd_pcm_prepare(Pcm);
    }
    if (err >= 0) {
        err = snd_pcm_start(Pcm);
    }
    if (err < 0) {
        fail(Describe("the input device did not start", err));
        return false;
    }
    return true;
}

void AlsaStream::refillCredit()
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - Refilled).count();
    Refilled = now;
    Credit = std::min(Credit + seconds * PaceMargin * Format.nSamplesPerSec, static_cast<double>(BufferFrames));
}

void AlsaStream::readTurn(std::uint64_t request)
{
    refillCredit();
    const double period = static_cast<double>(PeriodFrames);
    if (Credit < period) {
        // Ahead of real time: rest until a period's worth is due.
        const double seconds = (period - Credit) / (PaceMargin * Format.nSamplesPerSec);
        waitForRequest(static_cast<int>(std::ceil(seconds * 1000)));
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
    while (Requests.load() == request) {
        const auto room = static_cast<snd_pcm_uframes_t>(std::min(Credit, static_cast<double>(ChunkFrames)));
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
        Credit -= static_cast<double>(got);
        frames += static_cast<std::size_t>(got);
        bool delivered = false;
        {
            // Once a new request has come (a reset, which cleared the ring as
            // it counted its request, or a close), nothing read is kept.
            const std::lock_guard guard(Lock);
            if (Requests.load() == request) {
                Ring.push(Chunk.data(), static_cast<std::size_t>(got) * FrameBytes);
                delivered = deliverLocked();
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
                            : Describe("the input device stopped working", err));
        return false;
    }
    return true;
}

bool AlsaStream::deliverLocked()
{
    bool delivered = false;
    while (!Queue.empty()) {
        WAVEHDR* header = Queue.front();
        const std::size_t bytes = header->dwBufferLength / FrameBytes * FrameBytes;
        if (!Ring.pop(header->lpData, bytes)) {
            break;
        }
        header->dwBytesRecorded = static_cast<DWORD>(bytes);
        ChangeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
        Queue.pop_front();
        delivered = true;
    }
    return delivered;
}

void AlsaStream::fail(std::string reason)
{
    const std::lock_guard guard(Lock);
    failLocked(std::move(reason));
}

void AlsaStream::failLocked(std::string reason)
{
    if (Failure.empty()) {
        Failure = std::move(reason);
    }
    // A waiter for a header wakes to the failure instead of its timeout.
    Changed.notify_all();
}

}  // namespace tonehark
