#include "capture/alsa/DeviceRequests.h"

#include <gtest/gtest.h>

#include <thread>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;
using Wanted = DeviceRequests::Wanted;

// The owner's side of the requests: its lock and condition, as a stream
// keeps them.
struct Owner {
    std::mutex lock;
    std::condition_variable changed;
    DeviceRequests requests;

    // What a device thread does once it has carried out what was asked.
    void carryOut()
    {
        const std::lock_guard guard(lock);
        requests.carriedOut(requests.last());
        changed.notify_all();
    }
};

TEST(DeviceRequests, ARequestCarriedOutInTimeIsAnswered)
{
    Owner owner;
    std::unique_lock lock(owner.lock);
    const std::uint64_t request = owner.requests.make(Wanted::Running);
    EXPECT_EQ(owner.requests.wanted(), Wanted::Running);
    std::thread device([&] { owner.carryOut(); });
    EXPECT_TRUE(owner.requests.waitCarriedOut(lock, owner.changed, request, 10s));
    lock.unlock();
    device.join();
    EXPECT_FALSE(owner.requests.unanswered());
}

TEST(DeviceRequests, ADeviceThreadThatMissesABoundIsNotWaitedForAgain)
{
    Owner owner;
    std::unique_lock lock(owner.lock);
    const std::uint64_t first = owner.requests.make(Wanted::Idle);
    EXPECT_FALSE(owner.requests.waitCarriedOut(lock, owner.changed, first, 20ms));
    EXPECT_TRUE(owner.requests.unanswered());
    // Even once it has caught up, no call waits for it: it may be held up
    // again at any time.
    owner.requests.carriedOut(first);
    const std::uint64_t second = owner.requests.make(Wanted::Closed);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(owner.requests.waitCarriedOut(lock, owner.changed, second, 10s));
    EXPECT_FALSE(owner.requests.waitFinished(lock, owner.changed, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(DeviceRequests, TheDeviceThreadTellsARequestThatCameWhileItRead)
{
    Owner owner;
    const std::uint64_t reading = owner.requests.make(Wanted::Running);
    EXPECT_FALSE(owner.requests.newerThan(reading));
    owner.requests.make(Wanted::Idle);
    EXPECT_TRUE(owner.requests.newerThan(reading));
}

TEST(DeviceRequests, AFinishedThreadNeedsNoWait)
{
    Owner owner;
    std::unique_lock lock(owner.lock);
    EXPECT_FALSE(owner.requests.waitFinished(lock, owner.changed, 10ms));
    owner.requests.finish();
    EXPECT_TRUE(owner.requests.waitFinished(lock, owner.changed, 0ms));
}

TEST(WaitForOpen, EndsWithTheAnswer)
{
    Owner owner;
    bool answered = false;
    std::thread device([&] {
        std::this_thread::sleep_for(10ms);
        const std::lock_guard guard(owner.lock);
        answered = true;
        owner.changed.notify_all();
    });
    std::unique_lock lock(owner.lock);
    EXPECT_EQ(WaitForOpen(lock, owner.changed, [&] { return answered; }, 10s, {}), OpenAnswer::Answered);
    lock.unlock();
    device.join();
}

TEST(WaitForOpen, ADeviceThatNeverAnswersIsGivenUpAtTheDeadline)
{
    Owner owner;
    std::unique_lock lock(owner.lock);
    int calls = 0;
    const OpenWait wait{5ms, [&] { return ++calls > 0; }};
    EXPECT_EQ(WaitForOpen(lock, owner.changed, [] { return false; }, 50ms, wait), OpenAnswer::NoAnswer);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_GE(calls, 1);
}

TEST(WaitForOpen, TheCallersWaitRunsWithoutTheLockAndMayGiveUp)
{
    Owner owner;
    std::unique_lock lock(owner.lock);
    bool lockFree = false;
    const OpenWait wait{5ms, [&] {
                            // Its handlers may call the layer, which takes the lock.
                            std::unique_lock inner(owner.lock, std::try_to_lock);
                            lockFree = inner.owns_lock();
                            return false;
                        }};
    EXPECT_EQ(WaitForOpen(lock, owner.changed, [] { return false; }, 10s, wait), OpenAnswer::GivenUp);
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
}  // namespace tonehark::testing
