#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/PendingCall.h"
#include "capture/alsa/SampleRing.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tonehark {

// Whether the format is one a capture device can be opened in: PCM, 8 or
// 16 bits, 1 to 8 channels, with nBlockAlign and nAvgBytesPerSec agreeing.
bool IsCapturablePcmFormat(const WAVEFORMATEX& format);

// One open capture device. A thread of its own, the device thread, makes
// every ALSA call on it: open, set-up, start, reads, drop and close. A device
// or sound server that stops answering holds up that thread only: the calls
// of this class wait for it within a bound and then go on without it, and the
// thread closes the device whenever its call comes back, keeping the stream
// alive until then.
//
// Once started, the device thread reads the audio into a bounded ring (about
// a second), so that nothing is lost between two queued buffers, and fills
// each queued buffer in turn: the samples first, then WHDR_DONE with release
// ordering. It takes the audio no faster than the format's real-time rate
// (with a small margin, and at most a device buffer's worth at once), so an
// input that delivers faster than real time, as ALSA's null and file plugins
// do, is paced instead of taking a whole core.
// An overrun is recovered and capture goes on; a device that disappears,
// cannot be recovered or stops answering is marked failed, with a reason for
// the user.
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
    enum class Wanted { Idle, Running, Closed };
    enum class Opening { Pending, Opened, Failed };

    AlsaStream(std::string pcm, const WAVEFORMATEX& format);

    // --- the device thread ---
    void run();
    MMRESULT openDevice();
    void serve();
    bool startDevice();
    // One turn of reading while the device runs. `request` is the count of
    // requests that serve() saw with Want Running: once another request has
    // come, reading stops and nothing more is kept. A failure goes to Failure.
    void readTurn(std::uint64_t request);
    // Reads what the device holds, at most the credit; false once the device
    // has failed. `frames` tells how many were read.
    bool readAvailable(bool pollError, std::uint64_t request, std::size_t& frames);
    bool recover(int error);
    void refillCredit();
    // Sleeps until a request comes or `timeout` (negative: none) has passed.
    void waitForRequest(int timeoutMs);

    // --- either thread ---
    // Fills queued headers from the ring; whether any was filled. The caller
    // wakes the waiters.
    bool deliverLocked();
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
    snd_pcm_uframes_t PeriodFrames = 0;
    snd_pcm_uframes_t BufferFrames = 0;
    double Credit = 0;  // frames that may be read now
    std::chrono::steady_clock::time_point Refilled;
    int SilentErrors = 0;

    // Requests made (start, reset, close), counted, each under the lock as
    // Want changes; the device thread checks it between reads.
    std::atomic<std::uint64_t> Requests{0};

    mutable std::mutex Lock;
    std::condition_variable Changed;
    Wanted Want = Wanted::Idle;
    Opening OpenState = Opening::Pending;
    MMRESULT OpenResult = MMSYSERR_NOERROR;
    std::uint64_t Handled = 0;  // the last request the device thread has carried out
    bool Finished = false;      // the device is closed; the device thread ends
    bool Unanswered = false;    // the device thread missed a reset's deadline; no call waits for it again
    SampleRing Ring;
    std::deque<WAVEHDR*> Queue;
    std::string Failure;
};

}  // namespace tonehark
