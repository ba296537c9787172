#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tonehark {

// A key sent as RFC 4733 telephone events: all the packets that carry it,
// however many (its updates, and the end packet sent three times), as one.
struct TelephoneEvent {
    char key = 0;
    std::int64_t timestamp = 0;  // its start: the packets' RTP timestamp (unwrapped)
    std::int64_t duration = 0;   // in the RTP clock's units
    int volume = 0;              // dBm0 below 0
    bool ended = false;          // an end packet came
    double captured = 0;         // the capture time of its first packet seen
    double lastPacket = 0;       // the capture time of its last packet
};

// The key of an event code: 0-9, *, #, A-D for 0 to 15; 0 for the others
// (flash, the tones of fax and modems), which are no keys.
char EventKey(int code);

// The events of one stream, from its telephone-event packets in the order
// of their sequence numbers. An event ends with its first end packet
// (the repeats are left out), or, where none came, when the next event
// begins or its packets have stopped for SilentAfter seconds.
class TelephoneEvents {
public:
    static constexpr double SilentAfter = 0.5;

    // A packet: its payload, unwrapped timestamp and capture time. The
    // events it completes are appended to `done`.
    void packet(std::span<const std::uint8_t> payload, std::int64_t timestamp, double captured,
                std::vector<TelephoneEvent>& done);
    // Completes an event whose packets stopped before `now` (or any, with
    // nullopt: the stream ended).
    void settle(std::optional<double> now, std::vector<TelephoneEvent>& done);
    // Whether an event is still open.
    bool open() const { return Current.has_value(); }
    // Where the open event began, if there is one.
    std::optional<std::int64_t> openSince() const;

private:
    std::optional<TelephoneEvent> Current;
    // The timestamp of the last event ended, whose end packets repeat.
    std::optional<std::int64_t> LastEnded;
};

}  // namespace tonehark
