#include "captures/RtpPacket.h"

namespace tonehark {

std::optional<RtpPacket> ReadRtp(std::span<const std::uint8_t> p)
{
    if (p.size() < 12 || (p[0] >> 6) != 2) return std::nullopt;
    RtpPacket r;
    r.marker = (p[1] & 0x80) != 0;
    r.payloadType = p[1] & 0x7f;
    if (r.payloadType >= 72 && r.payloadType <= 76) return std::nullopt;  // RTCP
    r.sequence = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
    r.timestamp = static_cast<std::uint32_t>(p[4]) << 24 | static_cast<std::uint32_t>(p[5]) << 16 |
                  static_cast<std::uint32_t>(p[6]) << 8 | p[7];
    r.ssrc = static_cast<std::uint32_t>(p[8]) << 24 | static_cast<std::uint32_t>(p[9]) << 16 |
             static_cast<std::uint32_t>(p[10]) << 8 | p[11];
    std::size_t at = 12 + std::size_t{4} * (p[0] & 0x0f);
    if ((p[0] & 0x10) != 0) {
        if (p.size() < at + 4) return std::nullopt;
        at += 4 + std::size_t{4} * static_cast<std::size_t>(p[at + 2] << 8 | p[at + 3]);
    }
    std::size_t end = p.size();
    if ((p[0] & 0x20) != 0) {
        const std::size_t padding = p.back();
        if (padding == 0 || padding > end) return std::nullopt;
        end -= padding;
    }
    if (at > end) return std::nullopt;
    r.payload = p.subspan(at, end - at);
    return r;
}

std::int64_t Unwrap16(std::int64_t last, std::uint16_t next)
{
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(next - static_cast<std::uint16_t>(last)));
    return last + delta;
}

std::int64_t Unwrap32(std::int64_t last, std::uint32_t next)
{
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(next - static_cast<std::uint32_t>(last)));
    return last + delta;
}

}  // namespace tonehark
