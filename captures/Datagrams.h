#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tonehark {

// One end of a conversation: an IPv4 or IPv6 address and a port.
struct Endpoint {
    std::array<std::uint8_t, 16> address{};  // IPv4 in the first four bytes
    bool v6 = false;
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
    auto operator<=>(const Endpoint&) const = default;
    // "192.0.2.10:40000", "[2001:db8::1]:5004"
    std::string text() const;
    // The address alone: "192.0.2.10", "2001:db8::1".
    std::string addressText() const;
};

// A UDP datagram or a TCP segment, as a packet of a capture carries it.
struct Datagram {
    enum class Protocol { Udp, Tcp };
    Protocol protocol = Protocol::Udp;
    Endpoint source;
    Endpoint destination;
    // What the capture holds of its payload.
    std::span<const std::uint8_t> payload;
    // The capture holds less than the datagram carried (a short snapshot
    // length): its payload is cut.
    bool cut = false;
    // TCP only: the segment's sequence number, and whether it opens
    // (SYN) or closes (FIN, RST) its connection.
    std::uint32_t sequence = 0;
    bool opens = false;
    bool closes = false;
};

// The link-layer header types read: Ethernet (with 802.1Q and 802.1ad VLAN
// tags), Linux cooked captures (SLL and SLL2), raw IP, and BSD loopback.
bool LinkTypeRead(int linkType);

// The UDP datagram or TCP segment in a packet of link-layer type
// `linkType`; nothing for anything else (ARP, ICMP, a fragment after the
// first, a header cut short).
std::optional<Datagram> ReadDatagram(int linkType, std::span<const std::uint8_t> packet);

}  // namespace tonehark
