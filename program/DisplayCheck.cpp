#include "program/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tonehark {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the thread that connects to an X server found, shared with the one
// that waits for it (which may leave first).
struct Connection {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool answered = false;
};

}  // namespace

bool X11DisplayAnswers(const std::string& display, std::chrono::milliseconds bound, std::string& cause)
{
    cause.clear();
    // The connection, with its authorisation and set-up, is libxcb's; it
    // has no bound of its own, so it runs on a thread of its own that is
    // left behind when the server does not answer in time.
    const auto connection = std::make_shared<Connection>();
    std::thread([connection, display] {
        xcb_connection_t* x11 = xcb_connect(display.c_str(), nullptr);
        const bool answered = xcb_connection_has_error(x11) == 0;
        xcb_disconnect(x11);
        const std::lock_guard guard(connection->lock);
        connection->finished = true;
        connection->answered = answered;
        connection->done.notify_all();
    }).detach();
    std::unique_lock lock(connection->lock);
    if (!connection->done.wait_for(lock, bound, [&] { return connection->finished; })) {
        cause = "it did not answer within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                " seconds";
        return false;
    }
    return connection->answered;
}

bool WaylandDisplayAnswers(const std::string& display, const std::string& runtimeDir)
{
    std::string path = display.empty() ? "wayland-0" : display;
    if (path.front() != '/') {
        if (runtimeDir.empty()) {
            return false;  // the toolkit finds no socket either
        }
        path = runtimeDir + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A local socket's connection is taken, or refused, at once.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

std::string UnansweringDisplay(const std::string& platform, const std::string& x11Display,
                               std::chrono::milliseconds bound, std::string& cause)
{
    // The platforms the toolkit tries, in turn: those named ("wayland;xcb",
    // each perhaps with ":options"), or its own choice, Wayland first where
    // a compositor is named.
    std::vector<std::string> platforms;
    if (platform.empty()) {
        if (!Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland") {
            platforms.emplace_back("wayland");
        }
        platforms.emplace_back("xcb");
    } else {
        for (std::size_t from = 0; from <= platform.size();) {
            const std::size_t end = std::min(platform.find(';', from), platform.size());
            const std::string entry = platform.substr(from, end - from);
            platforms.push_back(entry.substr(0, entry.find(':')));
            from = end + 1;
        }
    }
    std::string first;
    std::string firstCause;
    for (const std::string& name : platforms) {
        std::string display;
        std::string why;
        bool answers = false;
        if (name == "xcb") {
            display = x11Display.empty() ? Environment("DISPLAY") : x11Display;
            if (display.empty()) {
                continue;  // nothing to open there
            }
            answers = X11DisplayAnswers(display, bound, why);
        } else if (name.rfind("wayland", 0) == 0) {
            display = Environment("WAYLAND_DISPLAY");
            answers = WaylandDisplayAnswers(display, Environment("XDG_RUNTIME_DIR"));
            if (display.empty()) {
                display = "wayland-0";
            }
        } else {
            return {};  // a platform the toolkit judges itself
        }
        if (answers) {
            return {};
        }
        if (first.empty()) {
            first = display;
            firstCause = why;
        }
    }
    cause = firstCause;
    return first;
}

}  // namespace tonehark
