#include "tests/captures/CallCapture.h"

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace tonehark::testing {

namespace {

using namespace std::chrono_literals;

// An address on the loopback interface.
struct Loopback {
    sockaddr_storage address{};
    socklen_t length = 0;

    Loopback(int port, bool v6)
    {
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof(sockaddr_in);
        }
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

int BoundSocket(int type, int port, bool v6)
{
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const Loopback at(port, v6);
    if (port != 0 && ::bind(fd, at.get(), at.length) != 0) {
        ADD_FAILURE() << "cannot bind port " << port;
    }
    return fd;
}

std::vector<std::uint8_t> Header(const PlannedPacket& p)
{
    return {0x80, static_cast<std::uint8_t>((p.marker ? 0x80 : 0) | p.payloadType),
            static_cast<std::uint8_t>(p.sequence >> 8), static_cast<std::uint8_t>(p.sequence),
            static_cast<std::uint8_t>(p.timestamp >> 24), static_cast<std::uint8_t>(p.timestamp >> 16),
            static_cast<std::uint8_t>(p.timestamp >> 8), static_cast<std::uint8_t>(p.timestamp),
            static_cast<std::uint8_t>(p.ssrc >> 24), static_cast<std::uint8_t>(p.ssrc >> 16),
            static_cast<std::uint8_t>(p.ssrc >> 8), static_cast<std::uint8_t>(p.ssrc)};
}

}  // namespace

LoopbackCapture::LoopbackCapture(const std::filesystem::path& path, const std::vector<int>& ports,
                                 const std::vector<int>& tcpPorts)
{
    std::string filter;
    for (const int port : ports) filter += (filter.empty() ? "" : " or ") + std::string("udp port ") + std::to_string(port);
    for (const int port : tcpPorts) filter += (filter.empty() ? "" : " or ") + std::string("tcp port ") + std::to_string(port);
    // -Z root: the file is written into the test's own folder, which only
    // its owner may write; --immediate-mode: each packet is written as it
    // comes, so that none still waits in the kernel's buffer at the end.
    Tcpdump = std::make_unique<ProgramProcess>(
        "/usr/bin/tcpdump",
        std::vector<std::string>{"-i", "lo", "-n", "-U", "--immediate-mode", "-s", "0", "-Z", "root", "-w", path.string(), filter});
    if (!Tcpdump->error().empty()) {
        Error = Tcpdump->error();
        return;
    }
    const bool listening = Tcpdump->readUntil(
        [](const ProgramRun& run) { return run.err.find("listening on") != std::string::npos; }, 10s);
    if (!listening) {
        Error = "tcpdump does not capture: " + Tcpdump->run().err;
    }
}

LoopbackCapture::~LoopbackCapture()
{
    if (Tcpdump) stop();
}

void LoopbackCapture::stop()
{
    if (!Tcpdump) return;
    std::this_thread::sleep_for(300ms);
    Tcpdump->signal(SIGINT);
    Tcpdump->finish(5000ms);
    Tcpdump.reset();
}

bool LoopbackCapture::Available()
{
    const ProgramRun run = RunProgram("/usr/bin/tcpdump", {"-D"});
    return run.status == 0 && run.out.find(".lo ") != std::string::npos;
}

PortsLock::PortsLock(int port)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tonehark-loopback-" + std::to_string(port) + ".lock");
    Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Fd < 0) {
        Error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) {
            Error = "the ports from " + std::to_string(port) + " were not let go: " + std::strerror(errno);
            ::close(Fd);
            Fd = -1;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

PortsLock::~PortsLock()
{
    if (Fd >= 0) ::close(Fd);
}

UdpSinks::UdpSinks(const std::vector<int>& ports, bool v6)
{
    for (const int port : ports) Fds.push_back(BoundSocket(SOCK_DGRAM, port, v6));
}

UdpSinks::~UdpSinks()
{
    for (const int fd : Fds) ::close(fd);
}

std::vector<PlannedPacket> CallPlan::packets() const
{
    std::vector<PlannedPacket> planned;
    const std::uint32_t base = 160000;
    for (std::size_t i = 0; (i + 1) * 160 <= sound.size(); ++i) {
        PlannedPacket p;
        p.payloadType = audioType;
        p.timestamp = base + static_cast<std::uint32_t>(i * 160);
        p.payload.assign(sound.begin() + static_cast<std::ptrdiff_t>(i * 160),
                         sound.begin() + static_cast<std::ptrdiff_t>((i + 1) * 160));
        p.at = static_cast<double>(i) * 0.02;
        planned.push_back(std::move(p));
    }
    for (const Event& e : events) {
        // An event begins with the packet of sound it falls in.
        const auto packet = static_cast<std::uint32_t>(std::floor(e.start / 0.02));
        const std::uint32_t start = base + packet * 160;
        const auto length = static_cast<std::uint32_t>(std::lround(e.length * 8000));
        const auto event = [&](std::uint32_t duration, bool end, double at, bool marker) {
            PlannedPacket p;
            p.payloadType = eventType;
            p.marker = marker;
            p.timestamp = start;
            const int code = std::string("0123456789*#ABCD").find(e.key);
            p.payload = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>((end ? 0x80 : 0) | e.volume),
                         static_cast<std::uint8_t>(duration >> 8), static_cast<std::uint8_t>(duration)};
            p.at = at;
            planned.push_back(std::move(p));
        };
        const double begin = packet * 0.02;
        for (std::uint32_t d = 0; d < length; d += 400) {
            event(std::min(d + 400, length), false, begin + d / 8000.0 + 0.0001, d == 0);
        }
        for (int repeat = 0; repeat < 3; ++repeat) {
            event(length, true, begin + length / 8000.0 + 0.0002 * (repeat + 1), false);
        }
    }
    std::stable_sort(planned.begin(), planned.end(), [](const PlannedPacket& a, const PlannedPacket& b) { return a.at < b.at; });
    std::uint16_t sequence = 1000;
    bool restarted = false;
    for (PlannedPacket& p : planned) {
        p.ssrc = ssrc;
        if (newSsrcAt && p.at >= *newSsrcAt) {
            if (!restarted) sequence = 40000;
            restarted = true;
            p.ssrc = ssrc + 1;
        }
        if (jumpAt && p.at >= *jumpAt) p.timestamp += jumpTicks;
        p.sequence = sequence++;
        for (std::size_t t = 0; t < tagBytes; ++t) p.payload.push_back(static_cast<std::uint8_t>(p.sequence * 31 + t * 7));
    }
    const auto listed = [](const std::vector<std::size_t>& list, std::size_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    std::vector<PlannedPacket> sent;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (listed(lose, i)) continue;
        if (listed(swap, i) && i + 1 < planned.size()) {
            sent.push_back(planned[i + 1]);
            sent.push_back(planned[i]);
            ++i;
            continue;
        }
        sent.push_back(planned[i]);
        if (listed(duplicate, i)) sent.push_back(planned[i]);
    }
    return sent;
}

double KeyStart(std::size_t i)
{
    return 0.1 + 0.2 * static_cast<double>(i);
}

std::vector<std::uint8_t> G711Keys(const std::string& keys, const std::string& encoding, double tailSeconds,
                                   const std::string& silent)
{
    DtmfOptions options;
    options.sampleRate = 8000;
    options.lowDbfs = options.highDbfs = -12;
    std::vector<std::int16_t> samples = GenerateDtmf(keys, options);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (silent.find(keys[i]) == std::string::npos) continue;
        const auto from = static_cast<std::size_t>(KeyStart(i) * 8000);
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
                  samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), from + 800)), 0);
    }
    samples.resize(samples.size() + static_cast<std::size_t>(tailSeconds * 8000), 0);
    TempFolder folder;
    WriteAll(folder / "keys.wav", CraftWav(8000, samples));
    const ProgramRun run =
        RunProgram("/usr/bin/sox", {(folder / "keys.wav").string(), "-t", encoding, (folder / "keys.raw").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadAll(folder / "keys.raw");
    return {bytes.begin(), bytes.end()};
}

void SendRtp(const std::vector<PlannedPacket>& packets, int from, int to, bool v6)
{
    const int fd = BoundSocket(SOCK_DGRAM, from, v6);
    const Loopback destination(to, v6);
    // In time, as a phone sends them.
    const auto start = std::chrono::steady_clock::now();
    for (const PlannedPacket& p : packets) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::lround(p.at * 1e6)));
        std::vector<std::uint8_t> bytes = Header(p);
        bytes.insert(bytes.end(), p.payload.begin(), p.payload.end());
        ::sendto(fd, bytes.data(), bytes.size(), 0, destination.get(), destination.length);
    }
    ::close(fd);
}

void SendUdp(const std::string& bytes, int from, int to, bool v6)
{
    const int fd = BoundSocket(SOCK_DGRAM, from, v6);
    const Loopback destination(to, v6);
    ::sendto(fd, bytes.data(), bytes.size(), 0, destination.get(), destination.length);
    ::close(fd);
}

void SendTcp(const std::string& bytes, int to, std::size_t split)
{
    const int listener = BoundSocket(SOCK_STREAM, to, false);
    ::listen(listener, 1);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &yes, sizeof yes);
    const Loopback at(to, false);
    if (::connect(fd, at.get(), at.length) != 0) ADD_FAILURE() << "cannot connect to port " << to;
    const int accepted = ::accept(listener, nullptr, nullptr);
    ::send(fd, bytes.data(), split, 0);
    std::this_thread::sleep_for(20ms);
    ::send(fd, bytes.data() + split, bytes.size() - split, 0);
    std::this_thread::sleep_for(20ms);
    char drain[65536];
    while (::recv(accepted, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
    ::close(accepted);
    ::close(listener);
}

std::string SipWithSdp(const std::string& startLine, int port, const std::vector<std::string>& rtpmaps,
                       const std::string& profile, const std::string& crypto)
{
    std::string types;
    std::string attributes;
    for (const std::string& map : rtpmaps) {
        types += " " + map.substr(0, map.find(' '));
        attributes += "a=rtpmap:" + map + "\r\n";
    }
    if (!crypto.empty()) attributes += "a=crypto:" + crypto + "\r\n";
    const std::string body = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
                             std::to_string(port) + " " + profile + types + "\r\n" + attributes + "a=sendrecv\r\n";
    return startLine + "\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK776asdhds\r\n"
           "From: <sip:caller@127.0.0.1>;tag=1928301774\r\n"
           "To: <sip:ivr@127.0.0.1>\r\n"
           "Call-ID: a84b4c76e66710@127.0.0.1\r\n"
           "CSeq: 314159 INVITE\r\n"
           "Contact: <sip:caller@127.0.0.1:5062>\r\n"
           "Content-Type: application/sdp\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string FfmpegRtp(const std::filesystem::path& wav, const std::vector<std::string>& codec, int port,
                      const std::string& url)
{
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-i", wav.string()};
    args.insert(args.end(), codec.begin(), codec.end());
    for (const std::string& a : {std::string("-f"), std::string("rtp"), url + "://127.0.0.1:" + std::to_string(port)}) {
        args.push_back(a);
    }
    ProgramInput input;
    input.timeout = std::chrono::seconds(30);
    const ProgramRun run = RunProgram("/usr/bin/ffmpeg", args, input);
    return run.status == 0 ? std::string() : "ffmpeg: " + run.err;
}

}  // namespace tonehark::testing
