#include "recordings/StopRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tonehark {

namespace {

std::atomic<StopRequest*> SignalStop{nullptr};

void OnStopSignal(int signal)
{
    const int saved = errno;
    if (StopRequest* stop = SignalStop.load()) {
        stop->request(signal);
    }
    errno = saved;
}

}  // namespace

StopRequest::StopRequest()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        Read = fds[0];
        Write = fds[1];
    }
}

StopRequest::~StopRequest()
{
    for (const int fd : {Read, Write}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void StopRequest::request(int cause) noexcept
{
    int none = 0;
    Cause.compare_exchange_strong(none, cause);
    if (Write >= 0) {
        // One byte is enough; when the pipe is full it is readable anyway.
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(Write, &byte, 1);
    }
}

StopOnSignals::StopOnSignals(StopRequest& stop)
{
    SignalStop.store(&stop);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        sigaction(Signals[i], &action, &Saved[i]);
    }
}

StopOnSignals::~StopOnSignals()
{
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        sigaction(Signals[i], &Saved[i], nullptr);
    }
    SignalStop.store(nullptr);
}

}  // namespace tonehark
