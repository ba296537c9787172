#pragma once

#include "capture/WaveIn.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tonehark {

// What the callers of a device want of the thread that makes every call on
// it (run, stay idle, close), and which of their requests that thread has
// carried out. Each request is counted as it is made, so that the device
// thread can tell between two reads that another has come, and a caller can
// wait for its own within a bound. A device thread that misses a bound has
// stopped answering: no call waits for it again, and it is left to finish on
// its own. Kept under its owner's lock, which also guards what the owner
// shares with the device thread; the owner's condition is notified whenever
// the device thread carries out a request or finishes.
class DeviceRequests {
public:
    enum class Wanted { Idle, Running, Closed };

    // --- callers, under the owner's lock ---
    // Makes a request and returns its number; the caller wakes the device
    // thread.
    std::uint64_t make(Wanted want);
    Wanted wanted() const { return Want; }
    // Waits on `changed` at most `deadline` for `request` to be carried
    // out. False when it was not, or when an earlier wait missed its bound:
    // then the device thread has stopped answering.
    bool waitCarriedOut(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, std::uint64_t request,
                        std::chrono::milliseconds deadline);
    // Waits the same way for the device thread to finish; true at once when
    // it has.
    bool waitFinished(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                      std::chrono::milliseconds deadline);
    bool unanswered() const { return Unanswered; }

    // --- the device thread ---
    // Under the owner's lock: the number of the last request made.
    std::uint64_t last() const { return Requests.load(); }
    // Under the owner's lock: `request` and those before it are carried out.
    void carriedOut(std::uint64_t request) { Handled = request; }
    // Under the owner's lock: the device is closed, and the thread ends.
    void finish() { Finished = true; }
    // Without the lock: whether a request came after `request`.
    bool newerThan(std::uint64_t request) const { return Requests.load() != request; }

private:
    Wanted Want = Wanted::Idle;
    std::atomic<std::uint64_t> Requests{0};
    std::uint64_t Handled = 0;
    bool Finished = false;
    bool Unanswered = false;
};

// How the wait for the device thread's answer to an open ended.
enum class OpenAnswer { Answered, NoAnswer, GivenUp };

// Waits on `changed`, under `lock`, until `answered()` holds or `deadline`
// has passed. With an OpenWait, it calls wait.keepWaiting after each
// wait.every of waiting, without the lock, and gives up at once when that
// returns false. The deadline is kept on the clock: the device had the time
// that the caller spent too.
OpenAnswer WaitForOpen(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                       const std::function<bool()>& answered, std::chrono::milliseconds deadline,
                       const OpenWait& wait);

}  // namespace tonehark
