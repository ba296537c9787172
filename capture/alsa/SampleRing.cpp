#include "capture/alsa/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace tonehark {

SampleRing::SampleRing(std::size_t capacityBytes, std::size_t frameBytes)
    : Store(std::max(frameBytes, capacityBytes / frameBytes * frameBytes))
{
}

void SampleRing::push(const char* data, std::size_t bytes)
{
    if (bytes == 0) {
        return;
    }
    const std::size_t cap = Store.size();
    if (bytes >= cap) {
        // Only the newest `cap` bytes can stay.
        Dropped += Size + (bytes - cap);
        data += bytes - cap;
        bytes = cap;
        Head = 0;
        Size = 0;
    } else if (Size + bytes > cap) {
        const std::size_t excess = Size + bytes - cap;
        Head = (Head + excess) % cap;
        Size -= excess;
        Dropped += excess;
    }
    const std::size_t tail = (Head + Size) % cap;
    const std::size_t first = std::min(bytes, cap - tail);
    std::memcpy(Store.data() + tail, data, first);
    std::memcpy(Store.data(), data + first, bytes - first);
    Size += bytes;
}

bool SampleRing::pop(char* dest, std::size_t bytes)
{
    if (bytes > Size) {
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    const std::size_t cap = Store.size();
    const std::size_t first = std::min(bytes, cap - Head);
    std::memcpy(dest, Store.data() + Head, first);
    std::memcpy(dest + first, Store.data(), bytes - first);
    Head = (Head + bytes) % cap;
    Size -= bytes;
    return true;
}

void SampleRing::clear()
{
    Head = 0;
    Size = 0;
    Dropped = 0;
}

}  // namespace tonehark
