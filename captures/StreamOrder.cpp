#include "captures/StreamOrder.h"

#include <algorithm>

namespace tonehark {

namespace {

// A jump of the sequence numbers this far is a sender that started over,
// not packets lost.
constexpr std::int64_t MostLost = 1000;

}  // namespace

bool StreamOrder::seen(std::int64_t sequence) const
{
    if (!Released || sequence > *Released || *Released - sequence >= static_cast<std::int64_t>(Window)) {
        return false;
    }
    return Passed[static_cast<std::size_t>(sequence % static_cast<std::int64_t>(Window))];
}

void StreamOrder::push(const RtpPacket& packet, double captured, const Sink& sink)
{
    const std::int64_t sequence = Highest ? Unwrap16(*Highest, packet.sequence) : packet.sequence + (std::int64_t{1} << 20);
    if (Highest && *Highest - sequence > MostLost) {
        // Far behind: the sender started over. What is held goes first.
        flush(sink);
        Released.reset();
        Highest.reset();
        Passed.reset();
        push(packet, captured, sink);
        return;
    }
    ++Packets;
    const auto place = std::lower_bound(Held.begin(), Held.end(), sequence,
                                        [](const HeldPacket& p, std::int64_t s) { return p.sequence < s; });
    if ((place != Held.end() && place->sequence == sequence) || seen(sequence)) {
        ++Duplicates;
        return;
    }
    if (Released && sequence <= *Released) {
        return;  // too late: its place was passed, and it counts as lost
    }
    Highest = Highest ? std::max(*Highest, sequence) : sequence;
    HeldPacket held;
    if (!Spare.empty()) {
        held = std::move(Spare.back());
        Spare.pop_back();
    }
    held.payloadType = packet.payloadType;
    held.marker = packet.marker;
    held.sequence = sequence;
    held.timestamp = packet.timestamp;
    held.captured = captured;
    held.payload.assign(packet.payload.begin(), packet.payload.end());
    Held.insert(place, std::move(held));
    while (!Held.empty() && (Held.size() > Depth || Held.front().captured + HoldSeconds < captured)) {
        release(sink);
    }
}

void StreamOrder::flush(const Sink& sink)
{
    while (!Held.empty()) {
        release(sink);
    }
}

void StreamOrder::release(const Sink& sink)
{
    HeldPacket& p = Held.front();
    if (Released) {
        const std::int64_t gap = p.sequence - *Released - 1;
        if (gap > 0 && gap <= MostLost) Lost += static_cast<std::uint64_t>(gap);
        // Sequence numbers passed over are no longer "seen".
        for (std::int64_t s = *Released + 1; s < p.sequence && s <= *Released + static_cast<std::int64_t>(Window); ++s) {
            Passed[static_cast<std::size_t>(s % static_cast<std::int64_t>(Window))] = false;
        }
    }
    Released = p.sequence;
    Passed[static_cast<std::size_t>(p.sequence % static_cast<std::int64_t>(Window))] = true;
    sink(p);
    if (Spare.size() < 4) Spare.push_back(std::move(p));
    Held.pop_front();
}

}  // namespace tonehark
