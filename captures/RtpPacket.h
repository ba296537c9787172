#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tonehark {

// The fixed header of an RTP packet (RFC 3550) and where its payload lies.
struct RtpPacket {
    int payloadType = 0;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    // After the header, its CSRCs and extension, less any padding.
    std::span<const std::uint8_t> payload;
};

// The RTP packet a UDP payload holds: version 2, a header that fits, and
// a payload type that is no RTCP packet's (RTCP shares ports with RTP
// where muxed, its packet types 200 to 204 reading as payload types 72 to
// 76 with the marker set).
std::optional<RtpPacket> ReadRtp(std::span<const std::uint8_t> udp);

// RTP's 16- and 32-bit counters, unwrapped: `next` taken as the value
// nearest to `last` (within half the counter's range).
std::int64_t Unwrap16(std::int64_t last, std::uint16_t next);
std::int64_t Unwrap32(std::int64_t last, std::uint32_t next);

}  // namespace tonehark
