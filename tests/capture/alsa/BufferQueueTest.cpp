/*
 * Drives BufferQueue, which copies captured bytes into caller-owned WAVEHDR buffers in the order
 * add() queued them. push() hands in audio and add() queues a buffer; each returns true when it
 * marked a buffer done. Bytes that no buffer takes yet are kept, up to the byte count given first,
 * for the next buffer. A frame of FrameBytes is never split across buffers. handBack() returns
 * every queued buffer and drops what was kept.
 */
#include "capture/alsa/BufferQueue.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tonehark::testing {
namespace {

constexpr std::size_t FrameBytes = 2;

// Starts as a header the caller already had back: prepared, done, a stale dwBytesRecorded of 99
// and '?' bytes, so the tests see what add() and the queue change.
struct Buffer {
    std::vector<char> data;
    WAVEHDR header{};
    explicit Buffer(std::size_t bytes) : data(bytes, '?')
    {
        header.lpData = data.data();
        header.dwBufferLength = static_cast<DWORD>(bytes);
        header.dwFlags = WHDR_PREPARED | WHDR_DONE;
        header.dwBytesRecorded = 99;
    }
    bool done() const { return (LoadFlags(header) & WHDR_DONE) != 0; }
    bool queued() const { return (LoadFlags(header) & WHDR_INQUEUE) != 0; }
};

// count bytes rising from first, e.g. Bytes(6, 6) is 6 to 11, so each byte shows where it came
// from.
std::vector<char> Bytes(char first, std::size_t count)
{
    std::vector<char> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(BufferQueue, AQueuedBufferWaitsForAWholeBufferThenIsMarkedDone)
{
    BufferQueue queue(64, FrameBytes);
    Buffer buffer(8);
    // add() clears WHDR_DONE and the recorded count, sets WHDR_INQUEUE and keeps WHDR_PREPARED;
    // with no audio yet it returns false.
    EXPECT_FALSE(queue.add(&buffer.header));
    EXPECT_TRUE(buffer.queued());
    EXPECT_FALSE(buffer.done());
    EXPECT_EQ(buffer.header.dwBytesRecorded, 0u);
    EXPECT_TRUE(buffer.header.dwFlags & WHDR_PREPARED);

    // 6 bytes cannot fill the 8-byte buffer; the next 6 fill it with bytes 0 to 7 and leave 8 to
    // 11 kept.
    const auto first = Bytes(0, 6);
    EXPECT_FALSE(queue.push(first.data(), first.size()));
    EXPECT_FALSE(buffer.done());
    const auto second = Bytes(6, 6);
    EXPECT_TRUE(queue.push(second.data(), second.size()));
    EXPECT_TRUE(buffer.done());
    EXPECT_FALSE(buffer.queued());
    EXPECT_EQ(buffer.header.dwBytesRecorded, 8u);
    EXPECT_EQ(buffer.data, Bytes(0, 8));
    // What was left over goes to the next buffer: nothing is lost between two.
    EXPECT_EQ(queue.kept(), 4u);
    EXPECT_TRUE(queue.empty());
}

TEST(BufferQueue, BuffersAreFilledInTheOrderQueuedWithWholeFramesOnly)
{
    BufferQueue queue(64, FrameBytes);
    Buffer odd(7);  // takes 3 frames, 6 bytes
    Buffer next(4);
    queue.add(&odd.header);
    queue.add(&next.header);
    const auto audio = Bytes(0, 10);
    // One push of 10 bytes finishes both: 6 go to the 7-byte buffer, whose last byte would be half
    // a frame, and the other 4 to the next.
    EXPECT_TRUE(queue.push(audio.data(), audio.size()));
    EXPECT_TRUE(odd.done());
    EXPECT_EQ(odd.header.dwBytesRecorded, 6u);
    EXPECT_EQ(std::vector<char>(odd.data.begin(), odd.data.begin() + 6), Bytes(0, 6));
    EXPECT_TRUE(next.done());
    EXPECT_EQ(next.data, Bytes(6, 4));
}

TEST(BufferQueue, ABufferQueuedAfterTheAudioCameIsFilledAtOnce)
{
    BufferQueue queue(64, FrameBytes);
    const auto audio = Bytes(0, 8);
    // With no buffer queued the 8 bytes are kept and nothing is done; the later add() is filled
    // from them and returns true.
    EXPECT_FALSE(queue.push(audio.data(), audio.size()));
    Buffer buffer(8);
    EXPECT_TRUE(queue.add(&buffer.header));
    EXPECT_TRUE(buffer.done());
    EXPECT_EQ(buffer.data, audio);
}

TEST(BufferQueue, HandingBackMarksEveryQueuedBufferDoneAndDropsWhatWasKept)
{
    BufferQueue queue(64, FrameBytes);
    Buffer a(8);
    Buffer b(8);
    queue.add(&a.header);
    queue.add(&b.header);
    const auto audio = Bytes(0, 4);
    queue.push(audio.data(), audio.size());
    // Only 4 of 8 bytes came, so neither buffer is full; handBack() still marks both done, reports
    // 0 bytes recorded and drops the kept bytes.
    queue.handBack();
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    EXPECT_FALSE(a.queued() || b.queued());
    EXPECT_EQ(a.header.dwBytesRecorded, 0u);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.kept(), 0u);
}

TEST(BufferQueue, KeepsOnlyTheNewestAudioWhenNoBufferTakesIt)
{
    // With room for 8 bytes, pushing 12 drops the oldest 4, so the later buffer gets bytes 4 to
    // 11.
    BufferQueue queue(8, FrameBytes);
    const auto audio = Bytes(0, 12);
    queue.push(audio.data(), audio.size());
    EXPECT_EQ(queue.kept(), 8u);
    Buffer buffer(8);
    queue.add(&buffer.header);
    EXPECT_EQ(buffer.data, Bytes(4, 8));
}

}  // namespace
}  // namespace tonehark::testing
