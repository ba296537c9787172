#include "captures/Datagrams.h"

#include <arpa/inet.h>
#include <pcap/dlt.h>

#include <algorithm>

namespace tonehark {

namespace {

// Link-layer types that pcap/dlt.h may not name on every system.
constexpr int LinkRaw = 101;      // LINKTYPE_RAW (DLT_RAW is 12 or 14 by platform)
constexpr int LinkIpv4 = 228;
constexpr int LinkIpv6 = 229;
constexpr int LinkSll2 = 276;

constexpr std::uint16_t EtherIpv4 = 0x0800;
constexpr std::uint16_t EtherIpv6 = 0x86dd;
constexpr std::uint16_t EtherVlan = 0x8100;
constexpr std::uint16_t EtherQinQ = 0x88a8;
constexpr std::uint16_t EtherQinQOld = 0x9100;

constexpr int ProtoTcp = 6;
constexpr int ProtoUdp = 17;

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

struct Network {
    int protocol = -1;
    Endpoint source;
    Endpoint destination;
    std::span<const std::uint8_t> payload;
    bool cut = false;  // the capture holds less than the packet carried
};

std::optional<Network> ReadIpv4(std::span<const std::uint8_t> p)
{
    if (p.size() < 20 || (p[0] >> 4) != 4) return std::nullopt;
    const std::size_t headerLength = static_cast<std::size_t>(p[0] & 0x0f) * 4;
    const std::size_t total = Be16(&p[2]);
    if (headerLength < 20 || p.size() < headerLength || total < headerLength) return std::nullopt;
    // Only the first fragment carries the UDP or TCP header.
    if ((Be16(&p[6]) & 0x1fff) != 0) return std::nullopt;
    Network n;
    n.protocol = p[9];
    std::copy_n(&p[12], 4, n.source.address.begin());
    std::copy_n(&p[16], 4, n.destination.address.begin());
    // Ethernet pads short frames: the IP length says where the packet ends.
    n.cut = total > p.size() || (Be16(&p[6]) & 0x2000) != 0;
    n.payload = p.subspan(headerLength, std::min(total, p.size()) - headerLength);
    return n;
}

std::optional<Network> ReadIpv6(std::span<const std::uint8_t> p)
{
    if (p.size() < 40 || (p[0] >> 4) != 6) return std::nullopt;
    Network n;
    n.source.v6 = n.destination.v6 = true;
    std::copy_n(&p[8], 16, n.source.address.begin());
    std::copy_n(&p[24], 16, n.destination.address.begin());
    const std::size_t total = 40 + std::size_t{Be16(&p[4])};
    n.cut = total > p.size();
    std::span<const std::uint8_t> rest = p.subspan(40, std::min(total, p.size()) - 40);
    int next = p[6];
    // Extension headers are passed over; a fragment after the first is left.
    for (int hops = 0; hops < 8; ++hops) {
        if (next == 0 || next == 43 || next == 60) {  // hop-by-hop, routing, destination options
            if (rest.size() < 8) return std::nullopt;
            const std::size_t length = (std::size_t{rest[1]} + 1) * 8;
            if (rest.size() < length) return std::nullopt;
            next = rest[0];
            rest = rest.subspan(length);
        } else if (next == 44) {  // fragment
            if (rest.size() < 8 || (Be16(&rest[2]) & 0xfff8) != 0) return std::nullopt;
            n.cut = n.cut || (rest[3] & 1) != 0;
            next = rest[0];
            rest = rest.subspan(8);
        } else {
            break;
        }
    }
    n.protocol = next;
    n.payload = rest;
    return n;
}

std::optional<Network> ReadIp(std::span<const std::uint8_t> p)
{
    if (p.empty()) return std::nullopt;
    return (p[0] >> 4) == 6 ? ReadIpv6(p) : ReadIpv4(p);
}

std::optional<Network> ReadByEtherType(std::uint16_t type, std::span<const std::uint8_t> p)
{
    if (type == EtherIpv4) return ReadIpv4(p);
    if (type == EtherIpv6) return ReadIpv6(p);
    return std::nullopt;
}

std::optional<Network> ReadEthernet(std::span<const std::uint8_t> p)
{
    if (p.size() < 14) return std::nullopt;
    std::uint16_t type = Be16(&p[12]);
    std::size_t at = 14;
    // VLAN tags, one or two (802.1ad outside 802.1Q).
    while ((type == EtherVlan || type == EtherQinQ || type == EtherQinQOld) && p.size() >= at + 4) {
        type = Be16(&p[at + 2]);
        at += 4;
    }
    return ReadByEtherType(type, p.subspan(at));
}

}  // namespace

std::string Endpoint::addressText() const
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(v6 ? AF_INET6 : AF_INET, address.data(), text, sizeof text);
    return text;
}

std::string Endpoint::text() const
{
    return (v6 ? "[" + addressText() + "]" : addressText()) + ":" + std::to_string(port);
}

bool LinkTypeRead(int linkType)
{
    switch (linkType) {
    case DLT_EN10MB: case DLT_LINUX_SLL: case LinkSll2: case DLT_RAW: case LinkRaw: case LinkIpv4:
    case LinkIpv6: case DLT_NULL: case DLT_LOOP:
        return true;
    default:
        return false;
    }
}

std::optional<Datagram> ReadDatagram(int linkType, std::span<const std::uint8_t> packet)
{
    std::optional<Network> network;
    switch (linkType) {
    case DLT_EN10MB: network = ReadEthernet(packet); break;
    case DLT_LINUX_SLL:
        if (packet.size() >= 16) network = ReadByEtherType(Be16(&packet[14]), packet.subspan(16));
        break;
    case LinkSll2:
        if (packet.size() >= 20) network = ReadByEtherType(Be16(&packet[0]), packet.subspan(20));
        break;
    case DLT_RAW: case LinkRaw: case LinkIpv4: case LinkIpv6: network = ReadIp(packet); break;
    case DLT_NULL: case DLT_LOOP:
        // A 4-byte address family in the capturing host's byte order (NULL)
        // or in network order (LOOP); the IP header tells its version.
        if (packet.size() >= 4) network = ReadIp(packet.subspan(4));
        break;
    default: break;
    }
    if (!network) return std::nullopt;
    const std::span<const std::uint8_t> p = network->payload;
    Datagram d;
    d.source = network->source;
    d.destination = network->destination;
    d.cut = network->cut;
    if (network->protocol == ProtoUdp) {
        if (p.size() < 8) return std::nullopt;
        d.protocol = Datagram::Protocol::Udp;
        d.source.port = Be16(&p[0]);
        d.destination.port = Be16(&p[2]);
        const std::size_t length = Be16(&p[4]);
        if (length < 8) return std::nullopt;
        d.cut = d.cut || length > p.size();
        d.payload = p.subspan(8, std::min(length, p.size()) - 8);
        return d;
    }
    if (network->protocol == ProtoTcp) {
        if (p.size() < 20) return std::nullopt;
        const std::size_t offset = static_cast<std::size_t>(p[12] >> 4) * 4;
        if (offset < 20 || p.size() < offset) return std::nullopt;
        d.protocol = Datagram::Protocol::Tcp;
        d.source.port = Be16(&p[0]);
        d.destination.port = Be16(&p[2]);
        d.sequence = Be32(&p[4]);
        d.opens = (p[13] & 0x02) != 0;
        d.closes = (p[13] & 0x05) != 0;
        d.payload = p.subspan(offset);
        return d;
    }
    return std::nullopt;
}

}  // namespace tonehark
