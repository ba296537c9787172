#pragma once

#include "captures/RtpPacket.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tonehark {

// A packet of a stream kept for putting in order: its header's fields,
// its payload copied, and when it was captured (seconds from the capture's
// first packet).
struct HeldPacket {
    int payloadType = 0;
    bool marker = false;
    std::int64_t sequence = 0;   // unwrapped
    std::uint32_t timestamp = 0;
    double captured = 0;
    std::vector<std::uint8_t> payload;
};

// A stream's packets put in the order of their sequence numbers, as a
// receiver's jitter buffer does: a packet is handed on once Depth packets
// have come after it, or it is HoldSeconds older than the newest; one
// that comes again is dropped (a duplicate), and one that comes after its
// place was passed is dropped too (it counts as lost). The sequence
// numbers that never came are counted as lost.
class StreamOrder {
public:
    static constexpr std::size_t Depth = 8;
    static constexpr double HoldSeconds = 0.25;

    using Sink = std::function<void(const HeldPacket&)>;

    void push(const RtpPacket& packet, double captured, const Sink& sink);
    // Hands on every packet held.
    void flush(const Sink& sink);

    std::uint64_t packets() const { return Packets; }
    std::uint64_t lost() const { return Lost; }
    std::uint64_t duplicates() const { return Duplicates; }

private:
    void release(const Sink& sink);
    bool seen(std::int64_t sequence) const;

    std::deque<HeldPacket> Held;  // in the order of their sequence numbers
    std::vector<HeldPacket> Spare;
    std::optional<std::int64_t> Highest;   // the highest sequence number come
    std::optional<std::int64_t> Released;  // the last handed on
    // Which of the last Window sequence numbers were handed on.
    static constexpr std::size_t Window = 1024;
    std::bitset<Window> Passed;
    std::uint64_t Packets = 0;
    std::uint64_t Lost = 0;
    std::uint64_t Duplicates = 0;
};

}  // namespace tonehark
