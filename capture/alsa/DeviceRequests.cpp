#include "capture/alsa/DeviceRequests.h"

#include <algorithm>

namespace tonehark {

std::uint64_t DeviceRequests::make(Wanted want)
{
    Want = want;
    return ++Requests;
}

bool DeviceRequests::waitCarriedOut(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                                    std::uint64_t request, std::chrono::milliseconds deadline)
{
    if (!Unanswered && !changed.wait_for(lock, deadline, [&] { return Handled >= request; })) {
        Unanswered = true;
    }
    return !Unanswered;
}

bool DeviceRequests::waitFinished(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                                  std::chrono::milliseconds deadline)
{
    return Finished || (!Unanswered && changed.wait_for(lock, deadline, [&] { return Finished; }));
}

OpenAnswer WaitForOpen(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                       const std::function<bool()>& answered, std::chrono::milliseconds deadline,
                       const OpenWait& wait)
{
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    const bool sliced = wait.keepWaiting && wait.every > std::chrono::milliseconds::zero();
    while (!answered()) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = sliced ? std::min(giveUp, now + wait.every) : giveUp;
        if (changed.wait_until(lock, until, answered) || std::chrono::steady_clock::now() >= giveUp) {
            break;
        }
        lock.unlock();
        const bool keepWaiting = wait.keepWaiting();
        lock.lock();
        if (!keepWaiting) {
            return OpenAnswer::GivenUp;
        }
    }
    return answered() ? OpenAnswer::Answered : OpenAnswer::NoAnswer;
}

}  // namespace tonehark
