#pragma once

#include "captures/Datagrams.h"
#include "captures/PayloadFormats.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonehark {

// Whether bytes begin as a SIP message does: a request line
// ("INVITE sip:... SIP/2.0") or a status line ("SIP/2.0 200 OK").
bool LooksLikeSip(std::span<const std::uint8_t> bytes);

// The audio streams described by the SDP bodies of the SIP messages in
// `bytes` (one datagram, or what a TCP connection has delivered); `used`
// is set to the bytes of the whole messages read, the rest being the
// start of one still coming.
std::vector<MediaDescription> ReadSipMessages(std::string_view bytes, std::size_t& used);

// SIP over TCP: each connection's bytes put together in order, and its
// messages read as they are complete. A connection holds at most
// MostHeld bytes of a message still coming, and is forgotten when it
// closes or has been quiet for ForgetAfter seconds of capture time.
class SipOverTcp {
public:
    static constexpr std::size_t MostHeld = 65536;
    static constexpr double ForgetAfter = 60;

    // The descriptions of the messages that this segment completes.
    std::vector<MediaDescription> take(const Datagram& segment, double time);
    // Forgets the connections quiet since `before`.
    void forgetQuiet(double before);
    std::size_t connections() const { return Connections.size(); }

private:
    struct Connection {
        std::string held;
        std::uint32_t next = 0;  // the sequence number expected next
        double last = 0;
    };
    std::map<std::pair<Endpoint, Endpoint>, Connection> Connections;
};

}  // namespace tonehark
