#pragma once

#include "capture/WaveIn.h"
#include "capture/alsa/SampleRing.h"

#include <cstddef>
#include <deque>

namespace tonehark {

// The buffers that the capture loop has queued, filled in turn from a ring
// of what the device delivered, so that nothing is lost between two queued
// buffers: a buffer's samples first, then WHDR_DONE with release ordering,
// so that whoever sees the flag also sees the samples. Not thread-safe: its
// owner locks around it.
class BufferQueue {
public:
    // `ringBytes` of delivered audio are kept at most (the oldest go first);
    // a buffer takes whole frames of `frameBytes`.
    BufferQueue(std::size_t ringBytes, std::size_t frameBytes);

    // Queues a header: nothing recorded yet, WHDR_INQUEUE set, WHDR_DONE
    // clear. It is filled at once if enough was delivered already. Returns
    // whether a header was filled.
    bool add(WAVEHDR* header);
    // Keeps what the device delivered (whole frames) and fills the queued
    // headers that it completes. Returns whether a header was filled.
    bool push(const char* data, std::size_t bytes);
    // Hands every queued header back marked done, and drops what was kept.
    void handBack();

    bool empty() const { return Queue.empty(); }
    // Bytes kept and not yet in a header.
    std::size_t kept() const { return Ring.size(); }

private:
    bool deliver();

    std::size_t FrameBytes;
    SampleRing Ring;
    std::deque<WAVEHDR*> Queue;
};

}  // namespace tonehark
