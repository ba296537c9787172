#pragma once

#include <signal.h>

#include <array>
#include <atomic>

namespace tonehark {

// A request to end a run early, as SIGINT, SIGTERM and SIGHUP make it: a flag that
// the run looks at between two steps, and a descriptor that turns readable
// once the request is made, so that a wait for input (poll) ends with it.
class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Makes the request; the first cause given stays. Safe in a signal
    // handler and from any thread.
    void request(int cause) noexcept;
    bool requested() const noexcept { return Cause.load() != 0; }
    // What the request was made for (a signal's number); 0 while none was.
    int cause() const noexcept { return Cause.load(); }
    // Readable once the request is made; -1 if no descriptor could be made.
    int fd() const noexcept { return Read; }

private:
    std::atomic<int> Cause{0};
    int Read = -1;
    int Write = -1;
};

// While an object of this class lives, SIGINT, SIGTERM and SIGHUP (the
// terminal closed, an SSH session dropped) make `stop`'s request, with the
// signal's number as the cause, in place of ending the process; afterwards
// they do what they did before. System calls that a
// signal interrupts go on (SA_RESTART), so only the waits that watch the
// request's descriptor end early. One at a time.
class StopOnSignals {
public:
    explicit StopOnSignals(StopRequest& stop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    static constexpr std::array<int, 3> Signals{SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction Saved[Signals.size()];
};

}  // namespace tonehark
