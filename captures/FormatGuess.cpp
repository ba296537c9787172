#include "captures/FormatGuess.h"

#include <cmath>

namespace tonehark {

bool LooksLikeEvent(std::span<const std::uint8_t> payload)
{
    if (payload.empty() || payload.size() % 4 != 0 || payload.size() > 16) return false;
    for (std::size_t at = 0; at < payload.size(); at += 4) {
        if (payload[at] > 16 || (payload[at + 1] & 0x40) != 0) return false;
    }
    return true;
}

std::optional<PayloadFormat> GuessAudio(const PacketShape& first, const PacketShape& before, const PacketShape& after)
{
    const std::int64_t span = after.timestamp - before.timestamp;
    if (span <= 0) return std::nullopt;
    // Opus: frames of 2.5 to 120 ms at 48 kHz, and a clock that runs 48
    // times a millisecond where the packets were captured as they were sent.
    const double seconds = after.captured - first.captured;
    const bool opusSpan = span % 120 == 0 && span <= 5760;
    const bool opusClock = seconds >= ClockSeconds &&
                           std::fabs(static_cast<double>(after.timestamp - first.timestamp) / seconds / 48000.0 - 1.0) < 0.25;
    if (opusSpan && opusClock && before.bytes >= 1 && after.bytes >= 1) {
        return PayloadFormat{"opus", 48000, 2, {}};
    }
    // iLBC: a 20 ms frame at 8 kHz in 38 bytes, a 30 ms one in 50.
    if (before.bytes % 38 == 0 && span == static_cast<std::int64_t>(before.bytes / 38) * 160) {
        return PayloadFormat{"iLBC", 8000, 1, "mode=20"};
    }
    if (before.bytes % 50 == 0 && span == static_cast<std::int64_t>(before.bytes / 50) * 240) {
        return PayloadFormat{"iLBC", 8000, 1, "mode=30"};
    }
    return std::nullopt;
}

}  // namespace tonehark
