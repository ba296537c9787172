#include "captures/RtpStream.h"

#include "captures/FormatGuess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonehark {

namespace {

constexpr double Never = std::numeric_limits<double>::infinity();

// Encodings whose payloads take one byte for each tick of their clock.
bool BytePerTick(const PayloadFormat& format)
{
    return (format.name == "PCMU" || format.name == "PCMA" || format.name == "G722") && format.channels == 1;
}

// Silence for lost packets is given at most this long at a time.
constexpr std::size_t SilenceChunk = 4096;

}  // namespace

// The keys of the segment's analysis, from its samples at 11,025 Hz to the
// capture's timeline.
class RtpStream::ToneKeys : public KeyListener {
public:
    ToneKeys(RtpStream& stream, double start) : Stream(stream), Start(start) {}

    void keyAppended(char key, std::int64_t at) override
    {
        const double time = Start + static_cast<double>(at) / CaptureRate;
        Stream.Keyed.toneBegan(key, time, Stream.CaptureStart + time);
    }
    void keyReleased(char key, std::int64_t at) override
    {
        Stream.Keyed.toneEnded(key, Start + static_cast<double>(at) / CaptureRate);
    }
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
    {
        Stream.Keyed.toneEnded(key, Start + static_cast<double>(at) / CaptureRate, &measures);
    }

private:
    RtpStream& Stream;
    double Start;
};

RtpStream::RtpStream(const StreamId& id, std::map<int, PayloadFormat> formats, const StreamSecurity& security,
                     double captureStart, StreamListener& out)
    : Id(id), Formats(std::move(formats)), Security(security), CaptureStart(captureStart), Out(out)
{
    if (Security.encrypted && !Security.clearPayload) Unread = "encrypted";
}

RtpStream::~RtpStream() = default;

double RtpStream::timeOf(std::int64_t timestamp, int clockRate) const
{
    return OriginTime + static_cast<double>(timestamp - OriginTimestamp) / std::max(1, clockRate);
}

void RtpStream::push(const RtpPacket& packet, double captured)
{
    if (FirstCaptured < 0) FirstCaptured = captured;
    LastCaptured = std::max(LastCaptured, captured);
    Order.push(packet, captured, [this](const HeldPacket& p) { take(p); });
    settleKeys();
}

void RtpStream::take(const HeldPacket& packet)
{
    auto found = Formats.find(packet.payloadType);
    if (found == Formats.end()) {
        auto known = StaticPayloadFormat(packet.payloadType);
        if (!known) known = guess(packet);
        if (!known) return;  // a payload type that nothing names, yet
        found = Formats.emplace(packet.payloadType, *known).first;
    }
    const PayloadFormat& format = found->second;
    const std::int64_t timestamp = LastTimestamp ? Unwrap32(*LastTimestamp, packet.timestamp) : packet.timestamp;
    LastTimestamp = timestamp;
    // How far the packet reaches: an event's packets all carry its start,
    // and their duration tells where it has come to.
    std::int64_t reach = timestamp;
    if (format.events() && packet.payload.size() >= 4 && !(Security.encrypted && !Security.clearPayload)) {
        reach += packet.payload[2] << 8 | packet.payload[3];
    }
    const int clock = std::max(1, format.clockRate);
    if (!LastReach) {
        OriginTimestamp = timestamp;
        OriginTime = packet.captured;
    } else {
        const double byTimestamps = static_cast<double>(reach - *LastReach) / clock;
        const double byCapture = packet.captured - LastReachTime;
        if (std::fabs(byTimestamps - byCapture) > JumpSeconds) {
            // A new segment: what was heard is judged, and the timeline
            // starts again from this packet.
            endAnalysis();
            Events.settle(std::nullopt, Completed);
            for (const TelephoneEvent& e : Completed) {
                Keyed.event(e.key, CaptureStart + e.captured,
                            {timeOf(e.timestamp, EventClock), timeOf(e.timestamp + e.duration, EventClock), e.volume,
                             e.ended});
            }
            Completed.clear();
            Keyed.settle(Never, Never, [this](const StreamKey& key) { emit(key); });
            OriginTimestamp = timestamp;
            OriginTime = packet.captured;
            LastAudio.reset();
            Events = TelephoneEvents();
        }
    }
    LastReach = reach;
    LastReachTime = packet.captured;
    ReleasedTime = std::max(ReleasedTime, timeOf(reach, clock));
    if (format.events()) {
        takeEvent(packet, format, timestamp);
    } else if (!format.comfortNoise()) {
        // Comfort noise stands for silence, which the next packet's
        // timestamp fills.
        takeAudio(packet, format, timestamp);
    }
}

std::optional<PayloadFormat> RtpStream::guess(const HeldPacket& packet)
{
    if (Security.encrypted && !Security.clearPayload) return std::nullopt;
    const std::span<const std::uint8_t> payload = clearPayload(packet);
    if (LooksLikeEvent(payload)) {
        // Events run on the clock of the sound beside them.
        const auto sound = Formats.find(AudioType);
        return PayloadFormat{"telephone-event", sound != Formats.end() ? sound->second.clockRate : 8000, 1, {}};
    }
    const std::int64_t timestamp = LastTimestamp ? Unwrap32(*LastTimestamp, packet.timestamp) : packet.timestamp;
    const PacketShape shape{timestamp, packet.captured, payload.size(), payload.empty() ? std::uint8_t{0} : payload[0]};
    auto found = Unnamed.find(packet.payloadType);
    if (found == Unnamed.end()) {
        if (Unnamed.size() >= 4) return std::nullopt;
        found = Unnamed.emplace(packet.payloadType, Shapes{shape, shape, {}}).first;
        found->second.held.push_back(packet);
        return std::nullopt;
    }
    Shapes& shapes = found->second;
    const auto guessed = GuessAudio(shapes.first, shapes.last, shape);
    shapes.last = shape;
    if (!guessed) {
        // Kept until the shape tells, so that the sound is not lost.
        if (shapes.held.size() < MostUnnamed) shapes.held.push_back(packet);
        return std::nullopt;
    }
    // What came before it goes first.
    std::vector<HeldPacket> held = std::move(shapes.held);
    Unnamed.erase(found);
    Formats.emplace(packet.payloadType, *guessed);
    for (const HeldPacket& p : held) take(p);
    return guessed;
}

std::span<const std::uint8_t> RtpStream::clearPayload(const HeldPacket& packet) const
{
    std::span<const std::uint8_t> payload = packet.payload;
    if (Security.encrypted && Security.clearPayload) {
        payload = payload.first(payload.size() - std::min(payload.size(), static_cast<std::size_t>(Security.tagBytes)));
    }
    return payload;
}

void RtpStream::checkForTag(const HeldPacket& packet, std::int64_t timestamp)
{
    if (LastAudio) {
        const std::int64_t span = timestamp - LastAudio->first;
        const auto extra = static_cast<std::int64_t>(LastAudio->second) - span;
        if (span > 0 && (extra == 4 || extra == 10)) {
            ++TagSeen;
            Security.tagBytes = static_cast<int>(extra);
        } else if (extra == 0) {
            TagSeen = 0;
        }
    }
    LastAudio = {timestamp, packet.payload.size()};
    if (TagSeen >= 2) {
        // Each payload carries a tag after its bytes: SRTP, whose noise is
        // not analysed (nor what was taken of it before this was seen).
        Security.encrypted = true;
        Unread = "encrypted";
        Joined.clear();
        Analysis.reset();
        Listener.reset();
        Decoder.reset();
    }
}

void RtpStream::takeAudio(const HeldPacket& packet, const PayloadFormat& format, std::int64_t timestamp)
{
    if (Codec.empty() || AudioType != packet.payloadType) Codec = format.name;
    if (Security.encrypted && !Security.clearPayload) return;
    if (!Security.encrypted && BytePerTick(format)) {
        checkForTag(packet, timestamp);
        if (Security.encrypted) return;
    }
    const int clock = std::max(1, format.clockRate);
    if (AudioType != packet.payloadType) {
        // Another encoding: its own decoder, and its own analysis.
        endAnalysis();
        AudioType = packet.payloadType;
        Decoder = std::make_unique<PayloadDecoder>(format);
        Unread = Decoder->error();
    }
    if (!Unread.empty()) return;
    const int rate = Decoder->sampleRate();
    if (rate <= 0) return;
    if (!Analysis) {
        AnalysisStart = timeOf(timestamp, clock);
        Listener = std::make_unique<ToneKeys>(*this, AnalysisStart);
        Analysis = std::make_unique<ChannelDecoder>(rate, Listener.get());
        NextTimestamp = timestamp;
    }
    // Packets lost, or not sent through silence: silence for their span.
    const std::int64_t gap = timestamp - NextTimestamp;
    if (gap > 0) {
        decodeJoined();
        auto missing = static_cast<std::size_t>(static_cast<double>(gap) * rate / clock);
        Samples.assign(std::min(missing, SilenceChunk), 0.0f);
        while (missing > 0) {
            const std::size_t n = std::min(missing, Samples.size());
            Analysis->push(Samples.data(), n);
            missing -= n;
        }
        NextTimestamp = timestamp;
    }
    const std::span<const std::uint8_t> payload = clearPayload(packet);
    if (Decoder->joins()) {
        // Decoded a few packets at once: libavcodec's cost is mostly its
        // cost per call.
        Joined.insert(Joined.end(), payload.begin(), payload.end());
        NextTimestamp = std::max(NextTimestamp, timestamp + static_cast<std::int64_t>(std::llround(
                                                               static_cast<double>(Decoder->samplesIn(payload.size())) * clock / rate)));
        if (static_cast<double>(Decoder->samplesIn(Joined.size())) >= JoinedSeconds * rate) decodeJoined();
        return;
    }
    Samples.clear();
    if (!Decoder->decode(payload, Samples)) {
        return;  // as if lost: the next packet fills its span
    }
    Analysis->push(Samples.data(), Samples.size());
    NextTimestamp = std::max(NextTimestamp, timestamp + static_cast<std::int64_t>(std::llround(
                                                           static_cast<double>(Samples.size()) * clock / rate)));
}

void RtpStream::decodeJoined()
{
    if (Joined.empty() || !Analysis || !Decoder) return;
    Samples.clear();
    Decoder->decode(Joined, Samples);
    Joined.clear();
    Analysis->push(Samples.data(), Samples.size());
}

void RtpStream::takeEvent(const HeldPacket& packet, const PayloadFormat& format, std::int64_t timestamp)
{
    AnyEvents = true;
    if (Security.encrypted && !Security.clearPayload) return;
    EventClock = std::max(1, format.clockRate);
    Events.packet(clearPayload(packet), timestamp, packet.captured, Completed);
}

void RtpStream::endAnalysis()
{
    decodeJoined();
    if (Analysis) {
        Analysis->finish();
    }
    Analysis.reset();
    Listener.reset();
    AudioType = -1;
}

void RtpStream::settleKeys()
{
    Events.settle(LastCaptured, Completed);
    for (const TelephoneEvent& e : Completed) {
        Keyed.event(e.key, CaptureStart + e.captured,
                    {timeOf(e.timestamp, EventClock), timeOf(e.timestamp + e.duration, EventClock), e.volume, e.ended});
    }
    Completed.clear();
    const double tones =
        Analysis ? AnalysisStart + static_cast<double>(Analysis->samples()) / CaptureRate - JudgedWithin : Never;
    const auto open = Events.openSince();
    const double events = open ? std::min(ReleasedTime, timeOf(*open, EventClock)) : ReleasedTime;
    Keyed.settle(tones, events, [this](const StreamKey& key) { emit(key); });
}

void RtpStream::settle(KeyWindows::Pause pause)
{
    Order.flush([this](const HeldPacket& p) { take(p); });
    decodeJoined();
    if (Analysis) Analysis->settle(pause);
    const auto open = Events.openSince();
    const double events = open ? std::min(ReleasedTime, timeOf(*open, EventClock)) : ReleasedTime;
    Keyed.settle(Never, events, [this](const StreamKey& key) { emit(key); });
}

void RtpStream::finish()
{
    Order.flush([this](const HeldPacket& p) { take(p); });
    endAnalysis();
    Events.settle(std::nullopt, Completed);
    for (const TelephoneEvent& e : Completed) {
        Keyed.event(e.key, CaptureStart + e.captured,
                    {timeOf(e.timestamp, EventClock), timeOf(e.timestamp + e.duration, EventClock), e.volume, e.ended});
    }
    Completed.clear();
    Keyed.finish(ReleasedTime, [this](const StreamKey& key) { emit(key); });

    StreamSummary summary;
    summary.id = Id;
    summary.codec = !Codec.empty() ? Codec : AnyEvents ? "telephone-event" : "unknown";
    summary.unread = Unread;
    summary.encrypted = Security.encrypted;
    summary.packets = Order.packets();
    summary.lost = Order.lost();
    summary.duplicates = Order.duplicates();
    summary.start = std::max(0.0, FirstCaptured);
    summary.duration = std::max(0.0, LastCaptured - FirstCaptured);
    summary.keys = Keys;
    if (Keyed.anyTones() || (!Codec.empty() && Unread.empty())) summary.tones = Keyed.tones();
    if (Keyed.anyEvents() || (AnyEvents && !(Security.encrypted && !Security.clearPayload))) {
        summary.events = Keyed.events();
    }
    summary.disagree = Keyed.disagree();
    Out.streamEnded(summary);
}

void RtpStream::emit(const StreamKey& key)
{
    ++Keys;
    Out.streamKey(Id, Codec.empty() ? std::string("telephone-event") : Codec, key);
}

}  // namespace tonehark
