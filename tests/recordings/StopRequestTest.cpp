#include "recordings/StopRequest.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

namespace tonehark::testing {
namespace {

bool Readable(int fd)
{
    pollfd wanted{fd, POLLIN, 0};
    return poll(&wanted, 1, 0) == 1 && (wanted.revents & POLLIN) != 0;
}

TEST(StopRequestTest, TheFirstCauseStaysAndTheDescriptorTurnsReadable)
{
    StopRequest stop;
    ASSERT_GE(stop.fd(), 0);
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(Readable(stop.fd()));
    stop.request(SIGTERM);
    stop.request(SIGINT);
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(stop.cause(), SIGTERM);
    EXPECT_TRUE(Readable(stop.fd()));
}

// While the guard lives, SIGINT and SIGTERM make the request and do not end
// the process; afterwards they do what they did before.
TEST(StopRequestTest, SignalsMakeTheRequestWhileTheGuardLives)
{
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    StopRequest stop;
    {
        const StopOnSignals guard(stop);
        raise(SIGTERM);
        EXPECT_EQ(stop.cause(), SIGTERM);
        EXPECT_TRUE(Readable(stop.fd()));
        raise(SIGINT);
        EXPECT_EQ(stop.cause(), SIGTERM);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// SIGHUP (a terminal closed, an SSH session dropped) ends a run as the
// other two do, and its number is the cause.
TEST(StopRequestTest, EachSignalMakesTheRequestWithItsOwnNumber)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        StopRequest stop;
        {
            const StopOnSignals guard(stop);
            raise(signal);
            EXPECT_EQ(stop.cause(), signal);
        }
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;
    }
}

}  // namespace
}  // namespace tonehark::testing
