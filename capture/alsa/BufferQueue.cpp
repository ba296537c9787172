#include "capture/alsa/BufferQueue.h"

#include "capture/HeaderFlags.h"

namespace tonehark {

BufferQueue::BufferQueue(std::size_t ringBytes, std::size_t frameBytes)
    : FrameBytes(frameBytes), Ring(ringBytes, frameBytes)
{
}

bool BufferQueue::add(WAVEHDR* header)
{
    header->dwBytesRecorded = 0;
    ChangeFlags(*header, WHDR_INQUEUE, WHDR_DONE);
    Queue.push_back(header);
    return deliver();
}

bool BufferQueue::push(const char* data, std::size_t bytes)
{
    Ring.push(data, bytes);
    return deliver();
}

void BufferQueue::handBack()
{
    for (WAVEHDR* header : Queue) {
        ChangeFlags(*header, WHDR_DONE, WHDR_INQUEUE);
    }
    Queue.clear();
    Ring.clear();
}

bool BufferQueue::deliver()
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

}  // namespace tonehark
