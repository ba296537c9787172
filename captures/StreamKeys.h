#pragma once

#include "analysis/KeyMeasures.h"
#include "captures/Datagrams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tonehark {

// An RTP stream of a capture: told apart by its source, its destination
// and its SSRC.
struct StreamId {
    Endpoint source;
    Endpoint destination;
    std::uint32_t ssrc = 0;

    auto operator<=>(const StreamId&) const = default;
    bool operator==(const StreamId&) const = default;
    // "192.0.2.10:40000>192.0.2.20:5004 0x1a2b3c4d", as JSON names it.
    std::string text() const;
    // "0x1a2b3c4d"
    std::string ssrcText() const;
};

// How a key came in a stream: heard in its sound (in-band tones), sent as
// an RFC 4733 telephone event, or both at once.
enum class KeyVia { Tones, Event, Both };
const char* ViaName(KeyVia via);  // "tones", "event", "both"

// A telephone event as it was sent: where it began (its RTP timestamp)
// and ended (begin and duration), in seconds from the capture's first
// packet; its volume (dBm0 below 0, as sent: 0 to 63); whether an end
// packet came (it ended cleanly).
struct SentEvent {
    double start = 0;
    double end = 0;
    int volume = 0;
    bool ended = false;
};

// A key of a stream, once both its tones and its events are known.
struct StreamKey {
    char key = 0;
    KeyVia via = KeyVia::Tones;
    // Where it was heard (tones, both), or sent (event), in seconds from
    // the capture's first packet.
    double start = 0;
    double end = 0;
    // The capture time of the packet that carried its start, in seconds
    // since 1970 (UTC).
    double captured = 0;
    std::optional<SentEvent> event;  // event, both
    // What was measured of its tones (tones, both), its pause since the
    // stream's key heard before it in samples at 11,025 Hz.
    std::optional<KeyMeasures> measures{};
};

// A stream once it has ended (its last packet 60 s of capture time behind,
// or the capture's end).
struct StreamSummary {
    StreamId id;
    // The encoding of its sound as SDP names it ("PCMU", "G722", "opus"),
    // or "telephone-event" for a stream of events alone.
    std::string codec;
    // Why its sound was not analysed, if it was not ("encrypted", "no
    // decoder for AMR"); empty when it was, or it carried none.
    std::string unread;
    bool encrypted = false;
    std::uint64_t packets = 0;
    std::uint64_t lost = 0;        // sequence numbers that never came
    std::uint64_t duplicates = 0;  // packets that came again
    double start = 0;              // its first packet, from the capture's first
    double duration = 0;           // from its first packet to its last
    std::size_t keys = 0;
    // Its keys as each kind had them, where it carried that kind.
    std::optional<std::string> tones;
    std::optional<std::string> events;
    // It carried both kinds and a key came only one way.
    bool disagree = false;
};

// Where a capture's streams and their keys go as they are known.
class StreamListener {
public:
    virtual ~StreamListener() = default;
    // A key of `stream` (whose sound is in `codec`), in the order of their
    // starts within the stream.
    virtual void streamKey(const StreamId& stream, const std::string& codec, const StreamKey& key) = 0;
    // The stream has ended; its keys have all been told.
    virtual void streamEnded(const StreamSummary& summary) = 0;
};

}  // namespace tonehark
