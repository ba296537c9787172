#pragma once

#include "capture/SampleRing.h"
#include "capture/WaveIn.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// One open capture device. After start() a thread of its own reads the audio
// into a bounded ring (about a second), so that nothing is lost between two
// queued buffers, and fills each queued buffer in turn: the samples first,
// then WHDR_DONE with release ordering. An overrun is recovered and capture
// goes on; a device that disappears or cannot be recovered is marked failed,
// with a reason for the user.
class AlsaStream {
public:
    // Opens `pcm` for capture in `format`. On failure returns nothing and
    // sets `error` (WAVERR_BADFORMAT, MMSYSERR_ALLOCATED, ...).
    static std::unique_ptr<AlsaStream> Open(const std::string& pcm, const WAVEFORMATEX& format, MMRESULT& error);

    ~AlsaStream();
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;

    MMRESULT start();
    // Queues a prepared header; it is filled with the next whole frames that
    // fit its dwBufferLength.
    MMRESULT addBuffer(WAVEHDR* header);
    // Stops input and hands every queued header back marked done.
    MMRESULT reset();
    bool hasQueuedBuffers() const;

    WaitResult waitDone(const WAVEHDR* header, std::chrono::milliseconds timeout);
    // Why the device failed; empty while it works.
    std::string failure() const;
    // Wakes every waiter for good: the handle is being closed.
    void shutdown();

private:
    AlsaStream(snd_pcm_t* pcm, std::size_t frameBytes, std::size_t ringBytes);

    void run();
    // Reads what the device holds; false once the device has failed.
    bool readAvailable(bool pollError);
    bool recover(int error);
    void deliverLocked();
    void fail(std::string reason);
    void stopThread();

    snd_pcm_t* Pcm;
    const std::size_t FrameBytes;
    int WakeFd = -1;
    std::vector<char> Chunk;
    std::thread Reader;
    std::atomic<bool> Stopping{false};
    int SilentErrors = 0;  // reader thread only

    mutable std::mutex Lock;
    std::condition_variable Changed;
    SampleRing Ring;
    std::deque<WAVEHDR*> Queue;
    bool Started = false;
    bool Closed = false;
    std::string Failure;
};

}  // namespace tonehark
