#pragma once

#include "analysis/KeyWindows.h"
#include "captures/FormatGuess.h"
#include "captures/PayloadDecoder.h"
#include "captures/PayloadFormats.h"
#include "captures/SideBySide.h"
#include "captures/StreamKeys.h"
#include "captures/StreamOrder.h"
#include "captures/TelephoneEvents.h"
#include "recordings/ChannelDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonehark {

// How a stream's payloads are protected, as its SDP says or its packets
// show.
struct StreamSecurity {
    bool encrypted = false;    // SRTP
    bool clearPayload = false; // SRTP whose payloads are not encrypted
    int tagBytes = 0;          // the authentication tag after each payload
};

// One RTP stream of a capture, from its packets to its keys: the packets
// put in order (StreamOrder); its sound decoded (PayloadDecoder), the
// packets lost filled with silence for their timestamps' span, and
// analysed as a channel of a recording is (ChannelDecoder); its telephone
// events read (TelephoneEvents); and both kinds of keys put side by side
// (SideBySide) and told to `out` with the stream's summary at its end. A
// jump of its timestamps (a sender that started over, a call taken off
// hold with a new clock) begins a new segment, analysed afresh from the
// capture time of its first packet.
class RtpStream {
public:
    // `formats`: its payload types; `captureStart`: the capture time of the
    // capture's first packet, seconds since 1970; times are in seconds from it.
    RtpStream(const StreamId& id, std::map<int, PayloadFormat> formats, const StreamSecurity& security,
              double captureStart, StreamListener& out);
    ~RtpStream();
    RtpStream(const RtpStream&) = delete;
    RtpStream& operator=(const RtpStream&) = delete;

    void push(const RtpPacket& packet, double captured);
    // The capture has paused (a pipe that delivers nothing for now): the
    // keys waiting for what follows are judged on what has come.
    void settle(KeyWindows::Pause pause);
    // The stream has ended: everything is judged and told, and its summary.
    void finish();

    const StreamId& id() const { return Id; }
    double firstPacket() const { return FirstCaptured; }
    double lastPacket() const { return LastCaptured; }
    std::size_t keys() const { return Keys; }
    const std::map<int, PayloadFormat>& formats() const { return Formats; }

    // A key heard is judged at most this long after its end.
    static constexpr double JudgedWithin = 0.5;
    // Timestamps that move this much more or less than the capture's clock
    // between two packets begin a new segment.
    static constexpr double JumpSeconds = 1.0;

private:
    class ToneKeys;

    void take(const HeldPacket& packet);
    void takeAudio(const HeldPacket& packet, const PayloadFormat& format, std::int64_t timestamp);
    void takeEvent(const HeldPacket& packet, const PayloadFormat& format, std::int64_t timestamp);
    // Ends the analysis of the segment's sound: its keys are judged.
    void endAnalysis();
    // Decodes and analyses the payloads joined so far.
    void decodeJoined();
    // Whether G.711 or G.722 payloads are longer than their timestamps' span
    // by an SRTP tag.
    void checkForTag(const HeldPacket& packet, std::int64_t timestamp);
    double timeOf(std::int64_t timestamp, int clockRate) const;
    void emit(const StreamKey& key);
    void settleKeys();
    std::span<const std::uint8_t> clearPayload(const HeldPacket& packet) const;
    // The encoding of a payload type that nothing names, from the shape of
    // its packets; nothing until they tell.
    std::optional<PayloadFormat> guess(const HeldPacket& packet);

    StreamId Id;
    std::map<int, PayloadFormat> Formats;
    StreamSecurity Security;
    double CaptureStart;
    StreamListener& Out;
    StreamOrder Order;

    // The segment's timeline: its first packet's timestamp (unwrapped) and
    // capture time.
    std::int64_t OriginTimestamp = 0;
    double OriginTime = 0;
    std::optional<std::int64_t> LastTimestamp;  // for unwrapping
    std::optional<std::int64_t> LastReach;      // the last packet's timestamp (an event's end)
    double LastReachTime = 0;
    double LastCaptured = 0;
    double FirstCaptured = -1;
    double ReleasedTime = 0;  // on the timeline, of the packets handed on

    // The sound of the segment.
    int AudioType = -1;
    std::string Codec;
    std::string Unread;
    std::unique_ptr<PayloadDecoder> Decoder;
    std::unique_ptr<ToneKeys> Listener;
    std::unique_ptr<ChannelDecoder> Analysis;
    double AnalysisStart = 0;        // its sample 0 on the timeline
    std::int64_t NextTimestamp = 0;  // where the sound decoded so far ends
    std::vector<float> Samples;
    // Payloads that join (G.711), decoded once they hold JoinedSeconds.
    std::vector<std::uint8_t> Joined;
    static constexpr double JoinedSeconds = 0.06;
    std::optional<std::pair<std::int64_t, std::size_t>> LastAudio;  // timestamp and bytes
    int TagSeen = 0;

    TelephoneEvents Events;
    std::vector<TelephoneEvent> Completed;
    int EventClock = 8000;
    bool AnyEvents = false;

    // The payload types not yet named: their first and last packets' shapes,
    // and the packets so far, at most MostUnnamed of them.
    struct Shapes {
        PacketShape first;
        PacketShape last;
        std::vector<HeldPacket> held;
    };
    static constexpr std::size_t MostUnnamed = 64;
    std::map<int, Shapes> Unnamed;

    SideBySide Keyed;
    std::size_t Keys = 0;
};

}  // namespace tonehark
