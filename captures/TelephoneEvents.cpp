#include "captures/TelephoneEvents.h"

#include <algorithm>

namespace tonehark {

char EventKey(int code)
{
    static constexpr char Keys[] = "0123456789*#ABCD";
    return code >= 0 && code < 16 ? Keys[code] : 0;
}

std::optional<std::int64_t> TelephoneEvents::openSince() const
{
    return Current ? std::optional<std::int64_t>(Current->timestamp) : std::nullopt;
}

void TelephoneEvents::packet(std::span<const std::uint8_t> payload, std::int64_t timestamp, double captured,
                             std::vector<TelephoneEvent>& done)
{
    if (payload.size() < 4) return;
    const char key = EventKey(payload[0]);
    const bool end = (payload[1] & 0x80) != 0;
    const int volume = payload[1] & 0x3f;
    const std::int64_t duration = payload[2] << 8 | payload[3];
    if (Current && Current->timestamp != timestamp) {
        // A new event: the one before lost its end packets.
        done.push_back(*Current);
        Current.reset();
    }
    if (!Current) {
        if (key == 0 || (LastEnded && *LastEnded == timestamp)) {
            return;  // no key, or a repeat of an end packet
        }
        Current = TelephoneEvent{key, timestamp, duration, volume, false, captured, captured};
    }
    Current->duration = std::max(Current->duration, duration);
    Current->volume = volume;
    Current->lastPacket = captured;
    if (end) {
        Current->ended = true;
        done.push_back(*Current);
        LastEnded = Current->timestamp;
        Current.reset();
    }
}

void TelephoneEvents::settle(std::optional<double> now, std::vector<TelephoneEvent>& done)
{
    if (Current && (!now || Current->lastPacket + SilentAfter < *now)) {
        done.push_back(*Current);
        LastEnded = Current->timestamp;
        Current.reset();
    }
}

}  // namespace tonehark
