#pragma once

// Calls made on the loopback interface and captured as users capture them:
// tcpdump writes what a test's own RTP sender, SIP messages and ffmpeg send,
// and the built program decodes the capture.

#include "tests/support/RunProgram.h"

#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonehark::testing {

// tcpdump on the loopback interface writing `path` (pcap), the packets to
// or from `ports` (UDP, and TCP where `tcpPorts` are given), from the moment
// it says it listens until stop().
class LoopbackCapture {
public:
    LoopbackCapture(const std::filesystem::path& path, const std::vector<int>& ports,
                    const std::vector<int>& tcpPorts = {});
    ~LoopbackCapture();
    // Why it could not capture; empty when it does.
    const std::string& error() const { return Error; }
    // Waits for the packets sent to come through, then ends the capture.
    void stop();

    // Whether tcpdump may capture on the loopback interface here.
    static bool Available();

private:
    std::unique_ptr<ProgramProcess> Tcpdump;
    std::string Error;
};

// Holds the ports from `port` on for one call at a time among the test
// processes (a lock file in the temporary folder), so that two tests that
// make the same call at once do not capture each other's packets; waits
// up to two minutes for another to let go.
class PortsLock {
public:
    explicit PortsLock(int port);
    ~PortsLock();
    PortsLock(const PortsLock&) = delete;
    PortsLock& operator=(const PortsLock&) = delete;
    // Why the ports could not be had; empty when they are held.
    const std::string& error() const { return Error; }

private:
    int Fd = -1;
    std::string Error;
};

// Sockets bound on 127.0.0.1 (or ::1) that take what is sent to a stream's
// destination, so that no "port unreachable" comes back.
class UdpSinks {
public:
    explicit UdpSinks(const std::vector<int>& ports, bool v6 = false);
    ~UdpSinks();

private:
    std::vector<int> Fds;
};

// One RTP packet to send.
struct PlannedPacket {
    int payloadType = 0;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::vector<std::uint8_t> payload;
    double at = 0;  // its place in the call, seconds: packets are sent in this order
};

// A call's packets as a phone sends them: 20 ms of sound a packet (G.711,
// one byte a sample at 8 kHz) and, for each key given, RFC 4733 events
// every 50 ms while it sounds, the first marked, and three end packets.
struct CallPlan {
    std::uint32_t ssrc = 0x1a2b3c4d;
    int audioType = 0;   // 0 PCMU, 8 PCMA
    int eventType = 101;
    std::vector<std::uint8_t> sound;  // encoded, 8000 bytes a second
    struct Event {
        char key;
        double start;   // seconds into the call
        double length;  // seconds
        int volume = 10;
    };
    std::vector<Event> events;
    // Impairments: packets (by their index in sending order) left out,
    // sent twice, or swapped with the one after them.
    std::vector<std::size_t> lose;
    std::vector<std::size_t> duplicate;
    std::vector<std::size_t> swap;
    // From this second on, another SSRC and sequence numbers (a sender
    // that started over).
    std::optional<double> newSsrcAt;
    // From this second on, timestamps this many ticks further on.
    std::optional<double> jumpAt;
    std::uint32_t jumpTicks = 0;
    // Every payload followed by this many bytes (an SRTP tag).
    std::size_t tagBytes = 0;

    // The packets in the order they are sent, impairments and all.
    std::vector<PlannedPacket> packets() const;
};

// The sound of `keys` (each 100 ms after 100 ms of silence, then
// `tailSeconds` of silence) at 8 kHz, encoded as G.711 by sox ("ul" or
// "al"); `silent` keys are left silent (sent as events only).
std::vector<std::uint8_t> G711Keys(const std::string& keys, const std::string& encoding, double tailSeconds,
                                   const std::string& silent = "");
// Where key i of such a sound begins, in seconds.
double KeyStart(std::size_t i);

// Sends packets over UDP from `from` to `to` on the loopback address.
void SendRtp(const std::vector<PlannedPacket>& packets, int from, int to, bool v6 = false);
// Sends one UDP datagram.
void SendUdp(const std::string& bytes, int from, int to, bool v6 = false);
// Sends `bytes` over a TCP connection to a listener of its own on `to`, in
// two segments split at `split`.
void SendTcp(const std::string& bytes, int to, std::size_t split);

// A SIP message with an SDP body describing audio at 127.0.0.1:`port`
// with these rtpmap lines ("0 PCMU/8000", "101 telephone-event/8000"),
// and a crypto line if given.
std::string SipWithSdp(const std::string& startLine, int port, const std::vector<std::string>& rtpmaps,
                       const std::string& profile = "RTP/AVP", const std::string& crypto = "");

// ffmpeg sends `wav` in real time (-re) to 127.0.0.1:`port` as RTP in
// `codec` with its extra options; its error output, empty when it worked.
std::string FfmpegRtp(const std::filesystem::path& wav, const std::vector<std::string>& codec, int port,
                      const std::string& url = "rtp");

}  // namespace tonehark::testing
