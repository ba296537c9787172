#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tonehark {

// A device call that its caller stopped waiting for, shared with the thread
// that makes it: the thread tells once the call has come back and the device
// is closed again, and a later caller can ask or wait for that, within a
// bound, before it calls on the device anew.
class PendingCall {
public:
    // The thread: the call came back and the device is closed.
    void finish()
    {
        {
            const std::lock_guard guard(Lock);
            Done = true;
        }
        Finished.notify_all();
    }

    // Whether it finished within `timeout`.
    bool waitFinished(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(Lock);
        return Finished.wait_for(lock, timeout, [this] { return Done; });
    }

private:
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
};

}  // namespace tonehark
