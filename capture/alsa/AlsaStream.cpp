#include "capture/alsa/AlsaStream.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tonehark {

namespace {

const char* const NoAnswer = "the input device does not answer";

}  // namespace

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

    // The wait rests on the device thread's notification.
    std::unique_lock lock(stream->Lock);
    const OpenAnswer answer = WaitForOpen(
        lock, stream->Changed, [&] { return stream->OpenState != Opening::Pending; }, deadline, wait);
    opened.givenUp = answer == OpenAnswer::GivenUp;
    if (stream->OpenState == Opening::Failed) {
        opened.error = stream->OpenResult;
        opened.reason = stream->OpenFailure;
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
    if (opened.noAnswer) {
        opened.reason = "it did not answer within " + std::to_string(deadline.count()) + " ms";
    }
    opened.pending = stream->Ended;
    return opened;
}

AlsaStream::AlsaStream(std::string pcm, const WAVEFORMATEX& format)
    : PcmName(std::move(pcm)),
      Format(format),
      FrameBytes(format.nBlockAlign),
      WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      Chunk(ChunkFrames * FrameBytes),
      Pacer(format.nSamplesPerSec),
      Buffers(format.nAvgBytesPerSec, FrameBytes)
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
        if (!Failure.empty() || Requests.wanted() == Wanted::Closed) {
            return MMSYSERR_ERROR;
        }
        if (Requests.wanted() == Wanted::Running) {
            return MMSYSERR_NOERROR;
        }
        Requests.make(Wanted::Running);
    }
    wake();
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::addBuffer(WAVEHDR* header)
{
    const std::lock_guard guard(Lock);
    if (!Failure.empty() || Requests.wanted() == Wanted::Closed) {
        return MMSYSERR_ERROR;
    }
    if (Buffers.add(header)) {
        Changed.notify_all();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::reset()
{
    std::unique_lock lock(Lock);
    // The headers are the caller's again at once, whatever the device does;
    // what was read so far, or is being read now, is dropped.
    Buffers.handBack();
    Changed.notify_all();
    if (Requests.wanted() == Wanted::Closed) {
        return MMSYSERR_NOERROR;
    }
    const std::uint64_t request = Requests.make(Wanted::Idle);
    wake();
    if (!Requests.waitCarriedOut(lock, Changed, request, CallDeadline)) {
        failLocked(NoAnswer);
    }
    return MMSYSERR_NOERROR;
}

bool AlsaStream::hasQueuedBuffers() const
{
    const std::lock_guard guard(Lock);
    return !Buffers.empty();
}

WaitResult AlsaStream::waitDone(const WAVEHDR* header, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(Lock);
    const auto settled = [&] {
        return (LoadFlags(*header) & WHDR_DONE) != 0 || !Failure.empty() || Requests.wanted() == Wanted::Closed;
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
    const bool finished = Requests.waitFinished(lock, Changed, CallDeadline);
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
    Requests.make(Wanted::Closed);
    Changed.notify_all();
    wake();
}

void AlsaStream::wake()
{
    eventfd_write(WakeFd, 1);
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
