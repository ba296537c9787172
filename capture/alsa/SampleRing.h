#pragma once

#include <cstddef>
#include <vector>

namespace tonehark {

// A bounded first-in first-out store of audio bytes. When more arrives than
// it holds, the oldest bytes go, a whole frame at a time. Not thread-safe:
// its owner locks around it.
class SampleRing {
public:
    // capacityBytes is rounded down to whole frames (at least one frame).
    SampleRing(std::size_t capacityBytes, std::size_t frameBytes);

    // Appends the bytes (whole frames), dropping the oldest ones if full.
    void push(const char* data, std::size_t bytes);
    // Moves the oldest `bytes` bytes to dest; false, and nothing moved, when
    // fewer are held.
    bool pop(char* dest, std::size_t bytes);
    void clear();

    std::size_t size() const { return Size; }
    std::size_t capacity() const { return Store.size(); }
    // Bytes dropped for lack of room since construction or the last clear.
    std::size_t dropped() const { return Dropped; }

private:
    std::vector<char> Store;
    std::size_t Head = 0;  // oldest byte
    std::size_t Size = 0;
    std::size_t Dropped = 0;
};

}  // namespace tonehark
