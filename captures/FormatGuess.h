#pragma once

#include "captures/PayloadFormats.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tonehark {

// What a packet of a payload type that nothing names shows of itself.
struct PacketShape {
    std::int64_t timestamp = 0;  // unwrapped
    double captured = 0;         // seconds
    std::size_t bytes = 0;       // of its payload
    std::uint8_t first = 0;      // its payload's first byte
};

// Whether a payload is an RFC 4733 telephone event's: four bytes (or a
// multiple, with events for redundancy) whose event is a key or a flash,
// whose reserved bit is clear.
bool LooksLikeEvent(std::span<const std::uint8_t> payload);

// The encoding of a dynamic payload type that no SDP named, from its first
// packet and two of its packets one after the other: Opus by its 48 kHz
// clock (timestamps that move 48 times a millisecond of capture time, over
// at least ClockSeconds, as senders send packets in bursts) and its frames
// of 2.5 to 120 ms, iLBC by its frames of 38 bytes for 20 ms or 50 bytes for
// 30 ms. Nothing where the shape tells none of them (yet).
std::optional<PayloadFormat> GuessAudio(const PacketShape& first, const PacketShape& before, const PacketShape& after);
inline constexpr double ClockSeconds = 0.25;

}  // namespace tonehark
