#include "capture/alsa/SampleRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tonehark::testing {
namespace {

std::vector<char> Bytes(char first, std::size_t count)
{
    std::vector<char> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<char> Pop(SampleRing& ring, std::size_t count)
{
    std::vector<char> v(count, '?');
    EXPECT_TRUE(ring.pop(v.data(), count));
    return v;
}

TEST(SampleRing, HandsBackBytesInOrderAcrossTheWrap)
{
    SampleRing ring(8, 2);
    const auto a = Bytes(0, 6);
    ring.push(a.data(), a.size());
    EXPECT_EQ(Pop(ring, 4), Bytes(0, 4));
    const auto b = Bytes(6, 6);  // wraps past the end of the store
    ring.push(b.data(), b.size());
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(Pop(ring, 8), Bytes(4, 8));
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(SampleRing, PopOfMoreThanHeldMovesNothing)
{
    SampleRing ring(8, 2);
    const auto a = Bytes(10, 4);
    ring.push(a.data(), a.size());
    std::vector<char> out(6, '?');
    EXPECT_FALSE(ring.pop(out.data(), out.size()));
    EXPECT_EQ(out, std::vector<char>(6, '?'));
    EXPECT_EQ(Pop(ring, 4), a);
}

TEST(SampleRing, OverflowDropsTheOldestWholeFrames)
{
    SampleRing ring(8, 2);
    const auto a = Bytes(0, 6);
    const auto b = Bytes(6, 4);
    ring.push(a.data(), a.size());
    ring.push(b.data(), b.size());
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.dropped(), 2u);
    EXPECT_EQ(Pop(ring, 8), Bytes(2, 8));
}

TEST(SampleRing, APushLargerThanTheRingKeepsTheNewestBytes)
{
    SampleRing ring(8, 2);
    const auto a = Bytes(0, 4);
    const auto b = Bytes(20, 12);
    ring.push(a.data(), a.size());
    ring.push(b.data(), b.size());
    EXPECT_EQ(ring.dropped(), 8u);
    EXPECT_EQ(Pop(ring, 8), Bytes(24, 8));
}

TEST(SampleRing, CapacityIsWholeFramesAndClearEmptiesIt)
{
    SampleRing ring(11, 4);
    EXPECT_EQ(ring.capacity(), 8u);
    const auto a = Bytes(0, 12);
    ring.push(a.data(), a.size());
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.dropped(), 0u);
    const auto b = Bytes(50, 4);
    ring.push(b.data(), b.size());
    EXPECT_EQ(Pop(ring, 4), b);
}

}  // namespace
}  // namespace tonehark::testing
