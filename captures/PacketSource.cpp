#include "captures/PacketSource.h"

#include "recordings/SoundInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace tonehark {

bool IsCaptureMagic(std::span<const std::uint8_t> first)
{
    if (first.size() < 4) return false;
    const std::uint32_t magic = static_cast<std::uint32_t>(first[0]) << 24 | static_cast<std::uint32_t>(first[1]) << 16 |
                                static_cast<std::uint32_t>(first[2]) << 8 | first[3];
    switch (magic) {
    case 0xa1b2c3d4: case 0xd4c3b2a1:  // microseconds
    case 0xa1b23c4d: case 0x4d3cb2a1:  // nanoseconds
    case 0x0a0d0d0a:                   // pcapng's section header
        return true;
    default:
        return false;
    }
}

bool LooksLikeCapture(const std::string& path, int stopFd)
{
    const bool standardInput = path == StandardInputArgument;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<std::uint8_t, 4> first{};
    bool capture = false;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            const off_t at = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
            capture = at >= 0 && ::pread(fd, first.data(), first.size(), at) == 4 && IsCaptureMagic(first);
        } else if (S_ISFIFO(status.st_mode) && standardInput) {
            // The bytes are duplicated into a pipe of our own, and stay in
            // the stream. (A named pipe is not looked into: between closing
            // it here and its reading opening it again, its writer would
            // find no reader.)
            int copy[2];
            if (::pipe2(copy, O_CLOEXEC | O_NONBLOCK) == 0) {
                for (;;) {
                    const ssize_t got = ::tee(fd, copy[1], first.size(), SPLICE_F_NONBLOCK);
                    if (got < 0 && errno != EAGAIN && errno != EINTR) break;
                    if (got > 0) {
                        // tee takes from the start each time: read what it copied.
                        const ssize_t n = ::read(copy[0], first.data(), first.size());
                        if (n == 4) {
                            capture = IsCaptureMagic(first);
                            break;
                        }
                    }
                    if (got == 0) {
                        // Empty: no writer left, or nothing written yet.
                        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
                        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
                        if (fds[1].revents != 0) break;
                        if ((fds[0].revents & POLLIN) == 0 && (fds[0].revents & POLLHUP) != 0) break;
                    } else {
                        // Fewer than four bytes so far.
                        pollfd stop = {stopFd, POLLIN, 0};
                        if (::poll(&stop, 1, 2) > 0) break;
                    }
                }
                ::close(copy[0]);
                ::close(copy[1]);
            }
        }
    }
    if (!standardInput) ::close(fd);
    return capture;
}

// A stream read through a FILE of our own, so that libpcap's blocking
// reads wait as PipeInput's do: in bounded steps, telling the idle time
// and ending when the stop request comes.
struct PacketSource::Stream {
    int fd = -1;
    int stopFd = -1;
    bool stopped = false;
    std::function<void()> idle;
    std::chrono::milliseconds interval{0};
    std::int64_t* bytes = nullptr;
};

ssize_t PacketSource::ReadStream(void* cookie, char* buffer, std::size_t size)
{
    Stream& s = *static_cast<Stream*>(cookie);
    for (;;) {
        pollfd fds[2] = {{s.fd, POLLIN, 0}, {s.stopFd, POLLIN, 0}};
        const int timeout = s.idle ? static_cast<int>(s.interval.count()) : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready == 0) {
            s.idle();
            continue;
        }
        if (fds[1].revents != 0) {
            s.stopped = true;
            return 0;
        }
        const ssize_t got = ::read(s.fd, buffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got > 0) *s.bytes += got;
        return got;
    }
}

PacketSource::PacketSource(const std::string& path, int stopFd)
{
    const bool standardInput = path == StandardInputArgument;
    const int fd = standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error = std::strerror(errno);
        return;
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regular) {
        File = ::fdopen(fd, "rb");
    } else {
        Live = std::make_unique<Stream>();
        Live->fd = fd;
        Live->stopFd = stopFd;
        Live->bytes = &BytesRead;
        File = ::fopencookie(Live.get(), "rb", {ReadStream, nullptr, nullptr, nullptr});
    }
    if (File == nullptr) {
        Error = std::strerror(errno);
        ::close(fd);
        return;
    }
    char message[PCAP_ERRBUF_SIZE] = {};
    Pcap = ::pcap_fopen_offline_with_tstamp_precision(File, PCAP_TSTAMP_PRECISION_MICRO, message);
    if (Pcap == nullptr) {
        Error = stopped() ? std::string() : message[0] != 0 ? message : "not a capture libpcap reads";
        ::fclose(File);  // and a regular file's descriptor with it
        File = nullptr;
        if (Live) ::close(Live->fd);
    }
}

PacketSource::~PacketSource()
{
    if (Pcap != nullptr) {
        ::pcap_close(Pcap);  // closes the file, and with it a regular file's descriptor
    }
    if (Live && Pcap != nullptr) {
        ::close(Live->fd);
    }
}

int PacketSource::linkType() const
{
    return Pcap != nullptr ? ::pcap_datalink(Pcap) : -1;
}

void PacketSource::onIdle(std::function<void()> idle, std::chrono::milliseconds interval)
{
    if (Live) {
        Live->idle = std::move(idle);
        Live->interval = interval;
    }
}

bool PacketSource::stopped() const
{
    return Live && Live->stopped;
}

bool PacketSource::next(Packet& packet)
{
    if (Pcap == nullptr) return false;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int result = ::pcap_next_ex(Pcap, &header, &data);
    if (result == 1) {
        packet.time = static_cast<double>(header->ts.tv_sec) + static_cast<double>(header->ts.tv_usec) / 1e6;
        packet.data = {data, header->caplen};
        packet.cut = header->caplen < header->len;
        if (!Live) BytesRead += static_cast<std::int64_t>(sizeof(pcap_pkthdr)) + header->caplen;
        return true;
    }
    if (result == PCAP_ERROR && !stopped()) {
        Error = ::pcap_geterr(Pcap);
    }
    return false;
}

}  // namespace tonehark
