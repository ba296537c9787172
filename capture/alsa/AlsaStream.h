#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/AlsaSetup.h"
#include "capture/alsa/BufferQueue.h"
#include "capture/alsa/CapturePacer.h"
#include "capture/alsa/DeviceRequests.h"
#include "capture/alsa/PendingCall.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tonehark {

// One open capture device. A thread of its own, the device thread, makes
// every ALSA call on it: open, set-up, start, reads, drop and close. A device
// or sound server that stops answering holds up that thread only: the calls
// of this class wait for it within a bound (DeviceRequests) and then go on
// without it, and the thread closes the device whenever its call comes back,
// keeping the stream alive until then.
//
// Once started, the device thread reads the audio, no faster than real time
// (CapturePacer), into the queued buffers (BufferQueue, which keeps about a
// second of audio between two of them). An overrun is recovered and capture
// goes on; a device that disappears, cannot be recovered or stops answering
// is marked failed, with a reason for the user.
class AlsaStream {
public:
    // How long reset() and close() wait for the device thread. A device or
    // sound server that answers drops and closes within milliseconds; one
    // that does not is left to the device thread, which closes the device
    // when it can (or the process's end does). Short, since Close waits for
    // both before the program ends.
    static constexpr std::chrono::milliseconds CallDeadline{50};

    struct Opened {
        std::shared_ptr<AlsaStream> stream;  // none when the open failed
        MMRESULT error = MMSYSERR_NOERROR;   // WAVERR_BADFORMAT, MMSYSERR_ALLOCATED, ...
        bool noAnswer = false;               // the device did not answer in time
        bool givenUp = false;                // the caller's OpenWait gave the open up
        std::string reason;                  // why it failed, in ALSA's words where it has them
        // An open left behind (no answer, or given up): tells when it has come
        // back and closed the device again.
        std::shared_ptr<PendingCall> pending;
    };

    // Opens `pcm` for capture in `format`, waiting at most `deadline` for the
    // device to answer and calling `wait` meanwhile (see OpenWait). A device
    // that has not answered in time gives MMSYSERR_NODRIVER; one whose open
    // the wait gave up, MMSYSERR_ERROR.
    static Opened Open(const std::string& pcm, const WAVEFORMATEX& format, std::chrono::milliseconds deadline,
                       const OpenWait& wait);

    ~AlsaStream();
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;

    // Has the device thread start the device and read; returns at once.
    MMRESULT start();
    // Queues a prepared header; it is filled with the next whole frames that
    // fit its dwBufferLength.
    MMRESULT addBuffer(WAVEHDR* header);
    // Hands every queued header back marked done and drops what was read,
    // then stops the device, waiting for that at most CallDeadline.
    MMRESULT reset();
    bool hasQueuedBuffers() const;

    WaitResult waitDone(const WAVEHDR* header, std::chrono::milliseconds timeout);
    // Why the device failed; empty while it works.
    std::string failure() const;
    // Wakes every waiter for good and has the device closed, waiting for that
    // at most CallDeadline. Called once, last.
    void close();

private:
    using Wanted = DeviceRequests::Wanted;
    enum class Opening { Pending, Opened, Failed };

    // Frames read from the device at a time, at most.
    static constexpr std::size_t ChunkFrames = 1024;

    AlsaStream(std::string pcm, const WAVEFORMATEX& format);

    // --- the device thread (AlsaStreamThread.cpp) ---
    void run();
    // Opens and sets up the device; why not, in `failure`.
    MMRESULT openDevice(std::string& failure);
    void serve();
    bool startDevice();
    // One turn of reading while the device runs. `request` is the count of
    // requests that serve() saw with Want Running: once another request has
    // come, reading stops and nothing more is kept. A failure goes to Failure.
    void readTurn(std::uint64_t request);
    // Reads what the device holds, at most the pacer's credit; false once
    // the device has failed. `frames` tells how many were read.
    bool readAvailable(bool pollError, std::uint64_t request, std::size_t& frames);
    bool recover(int error);
    // Sleeps until a request comes or `timeout` (negative: none) has passed.
    void waitForRequest(int timeoutMs);

    // --- either thread ---
    // Marks the device failed, keeping the first reason, and wakes the
    // waiters.
    void fail(std::string reason);
    void failLocked(std::string reason);
    // Asks the device thread to close the device and end, and wakes every
    // waiter for good.
    void requestCloseLocked();
    void wake();

    const std::string PcmName;
    const WAVEFORMATEX Format;
    const std::size_t FrameBytes;
    const int WakeFd;
    std::thread DeviceThread;  // the caller's thread only
    // Finished by the device thread as it ends.
    const std::shared_ptr<PendingCall> Ended = std::make_shared<PendingCall>();

    // The device thread only.
    snd_pcm_t* Pcm = nullptr;
    std::vector<pollfd> Fds;
    std::vector<char> Chunk;
    CaptureBuffering Buffering;
    CapturePacer Pacer;
    int SilentErrors = 0;

    mutable std::mutex Lock;
    std::condition_variable Changed;
    // Requests made (start, reset, close) and carried out.
    DeviceRequests Requests;
    Opening OpenState = Opening::Pending;
    MMRESULT OpenResult = MMSYSERR_NOERROR;
    std::string OpenFailure;  // why the open failed
    BufferQueue Buffers;
    std::string Failure;
};

}  // namespace tonehark
