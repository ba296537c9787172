// The parts of the capture reader on bytes made here: the link layers and
// their headers, SDP and SIP, telephone events, the order of packets, and
// keys put side by side.

#include "captures/Datagrams.h"
#include "captures/FormatGuess.h"
#include "captures/PayloadFormats.h"
#include "captures/SideBySide.h"
#include "captures/SipMessages.h"
#include "captures/StreamOrder.h"
#include "captures/TelephoneEvents.h"

#include <gtest/gtest.h>

#include <pcap/dlt.h>

#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes Payload{0x80, 0x00, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xff};

Bytes Udp(const Bytes& payload)
{
    const auto length = static_cast<std::uint16_t>(8 + payload.size());
    return Join({{0x9c, 0x40, 0x13, 0x8c, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0},
                 payload});
}

Bytes Ipv4(const Bytes& udp, std::uint16_t fragment = 0)
{
    const auto length = static_cast<std::uint16_t>(20 + udp.size());
    return Join({{0x45, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 1,
                  static_cast<std::uint8_t>(fragment >> 8), static_cast<std::uint8_t>(fragment), 64, 17, 0, 0, 192, 0, 2,
                  10, 192, 0, 2, 20},
                 udp});
}

Bytes Ipv6(const Bytes& udp)
{
    // With a hop-by-hop header before the UDP header.
    const auto length = static_cast<std::uint16_t>(8 + udp.size());
    Bytes header{0x60, 0, 0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 64};
    for (int end = 0; end < 2; ++end) {
        const Bytes address{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(end + 1)};
        header.insert(header.end(), address.begin(), address.end());
    }
    return Join({header, {17, 0, 1, 4, 0, 0, 0, 0}, udp});
}

Bytes Ethernet(std::initializer_list<std::uint16_t> types, const Bytes& ip)
{
    Bytes frame(12, 0x02);
    for (const std::uint16_t type : types) {
        frame.push_back(static_cast<std::uint8_t>(type >> 8));
        frame.push_back(static_cast<std::uint8_t>(type));
    }
    frame = Join({frame, ip});
    frame.resize(std::max<std::size_t>(frame.size(), 60), 0);  // padded to Ethernet's least
    return frame;
}

struct LinkCase {
    const char* name;
    int linkType;
    Bytes packet;
    bool v6;
};

TEST(DatagramsTest, EachLinkTypeGivesTheUdpPayload)
{
    const Bytes v4 = Ipv4(Udp(Payload));
    const Bytes v6 = Ipv6(Udp(Payload));
    const Bytes sll = Join({{0, 0, 0, 1, 0, 6, 2, 2, 2, 2, 2, 2, 0, 0, 0x08, 0x00}, v4});
    const Bytes sll2 = Join({{0x86, 0xdd, 0, 0, 0, 0, 0, 1, 0, 1, 0, 6, 2, 2, 2, 2, 2, 2, 0, 0}, v6});
    const std::vector<LinkCase> cases{
        {"Ethernet", DLT_EN10MB, Ethernet({0x0800}, v4), false},
        {"Ethernet padded, IPv6", DLT_EN10MB, Ethernet({0x86dd}, v6), true},
        {"802.1Q", DLT_EN10MB, Ethernet({0x8100, 0x0064, 0x0800}, v4), false},
        {"802.1ad and 802.1Q", DLT_EN10MB, Ethernet({0x88a8, 0x0001, 0x8100, 0x0064, 0x86dd}, v6), true},
        {"Linux cooked", DLT_LINUX_SLL, sll, false},
        {"Linux cooked v2", 276, sll2, true},
        {"raw IPv4", DLT_RAW, v4, false},
        {"raw IPv6", 229, v6, true},
        {"loopback", DLT_NULL, Join({{2, 0, 0, 0}, v4}), false},
        {"OpenBSD loopback", DLT_LOOP, Join({{0, 0, 0, 24}, v6}), true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = ReadDatagram(c.linkType, c.packet);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->protocol, Datagram::Protocol::Udp);
        EXPECT_EQ(Bytes(d->payload.begin(), d->payload.end()), Payload);
        EXPECT_FALSE(d->cut);
        EXPECT_EQ(d->source.text(), c.v6 ? "[2001:db8::1]:40000" : "192.0.2.10:40000");
        EXPECT_EQ(d->destination.text(), c.v6 ? "[2001:db8::2]:5004" : "192.0.2.20:5004");
    }
}

TEST(DatagramsTest, WhatCarriesNoUdpOrTcpHeaderIsLeft)
{
    const Bytes v4 = Ipv4(Udp(Payload));
    EXPECT_FALSE(ReadDatagram(DLT_EN10MB, Ethernet({0x0806}, v4)));             // ARP's type
    EXPECT_FALSE(ReadDatagram(DLT_RAW, Ipv4(Udp(Payload), 0x0010)));            // a later fragment
    EXPECT_FALSE(ReadDatagram(DLT_RAW, Bytes(v4.begin(), v4.begin() + 24)));   // cut in the UDP header
    EXPECT_FALSE(ReadDatagram(DLT_IEEE802_11, v4));                             // a link type not read
    // A first fragment, and a packet that the capture cut: marked cut.
    EXPECT_TRUE(ReadDatagram(DLT_RAW, Ipv4(Udp(Payload), 0x2000))->cut);
    EXPECT_TRUE(ReadDatagram(DLT_RAW, Bytes(v4.begin(), v4.end() - 3))->cut);
}

TEST(SdpTest, AudioStreamsWithTheirTypesAddressesAndCrypto)
{
    const std::string body =
        "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 0 8 9 101\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"
        "m=video 40002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
        "m=audio 40004 RTP/SAVP 111 96\r\nc=IN IP6 2001:db8::5\r\na=rtpmap:111 opus/48000/2\r\n"
        "a=rtpmap:96 telephone-event/48000\r\n"
        "a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:4 UNENCRYPTED_SRTP\r\n";
    const auto media = ReadSdp(body);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].endpoint.text(), "192.0.2.10:40000");
    EXPECT_EQ(media[0].formats.size(), 4u);
    EXPECT_EQ(media[0].formats.at(9).name, "G722");
    EXPECT_TRUE(media[0].formats.at(101).events());
    EXPECT_EQ(media[0].formats.at(101).parameters, "0-16");
    EXPECT_FALSE(media[0].encrypted);
    EXPECT_EQ(media[1].endpoint.text(), "[2001:db8::5]:40004");
    EXPECT_EQ(media[1].formats.at(111), (PayloadFormat{"opus", 48000, 2, {}}));
    EXPECT_EQ(media[1].formats.at(96).clockRate, 48000);
    EXPECT_TRUE(media[1].encrypted);
    EXPECT_TRUE(media[1].clearPayload);
    EXPECT_EQ(media[1].tagBytes, 4);
}

TEST(SipTest, MessagesAreReadWholeAndAPartOneWaits)
{
    const std::string sdp = "v=0\r\nc=IN IP4 192.0.2.10\r\nm=audio 40000 RTP/AVP 0\r\n";
    const std::string invite = "INVITE sip:bob@example.org SIP/2.0\r\nc: application/sdp\r\nl: " +
                               std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    const std::string ok = "SIP/2.0 200 OK\r\nContent-Type: application/sdp\r\nContent-Length: " +
                           std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    const std::string bytes = invite + "\r\n" + ok + ok.substr(0, 40);
    std::size_t used = 0;
    const auto media = ReadSipMessages(bytes, used);
    EXPECT_EQ(media.size(), 2u);
    EXPECT_EQ(used, invite.size() + 2 + ok.size());
    EXPECT_TRUE(LooksLikeSip({reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size()}));
    const std::string http = "GET / HTTP/1.1\r\n\r\n";
    EXPECT_FALSE(LooksLikeSip({reinterpret_cast<const std::uint8_t*>(http.data()), http.size()}));
}

Bytes Event(int code, bool end, int volume, int duration)
{
    return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>((end ? 0x80 : 0) | volume),
            static_cast<std::uint8_t>(duration >> 8), static_cast<std::uint8_t>(duration)};
}

TEST(TelephoneEventsTest, OneEventForAllItsPacketsAndARepeatedEnd)
{
    TelephoneEvents events;
    std::vector<TelephoneEvent> done;
    events.packet(Event(5, false, 10, 400), 8000, 1.0, done);
    events.packet(Event(5, false, 10, 800), 8000, 1.05, done);
    events.packet(Event(5, true, 10, 960), 8000, 1.12, done);
    events.packet(Event(5, true, 10, 960), 8000, 1.12, done);
    events.packet(Event(5, true, 10, 960), 8000, 1.12, done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].key, '5');
    EXPECT_EQ(done[0].timestamp, 8000);
    EXPECT_EQ(done[0].duration, 960);
    EXPECT_EQ(done[0].volume, 10);
    EXPECT_TRUE(done[0].ended);
    EXPECT_DOUBLE_EQ(done[0].captured, 1.0);
    // The ends of the next were lost: it ends where the one after begins;
    // a flash is no key.
    events.packet(Event(11, false, 7, 400), 16000, 2.0, done);
    events.packet(Event(16, false, 7, 400), 24000, 3.0, done);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].key, '#');
    EXPECT_FALSE(done[1].ended);
    EXPECT_FALSE(events.open());
    // One whose packets stop ends after a while without them.
    events.packet(Event(0, false, 7, 400), 32000, 4.0, done);
    events.settle(4.2, done);
    EXPECT_EQ(done.size(), 2u);
    events.settle(4.6, done);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].key, '0');
}

RtpPacket Rtp(std::uint16_t sequence, const Bytes& payload)
{
    RtpPacket p;
    p.sequence = sequence;
    p.timestamp = sequence * 160u;
    p.payload = payload;
    return p;
}

TEST(StreamOrderTest, PacketsInOrderDuplicatesDroppedAndGapsCounted)
{
    StreamOrder order;
    std::vector<std::int64_t> out;
    const auto sink = [&](const HeldPacket& p) { out.push_back(p.sequence); };
    const Bytes payload{1, 2, 3};
    // Across the wrap of the sequence numbers: 65534, 65535, 0, 1 ...
    for (const int s : {65534, 0, 65535, 1, 1, 4, 3, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
        order.push(Rtp(static_cast<std::uint16_t>(s), payload), 0.0, sink);
    }
    order.push(Rtp(0, payload), 0.0, sink);  // again, long after its place
    order.flush(sink);
    ASSERT_EQ(out.size(), 17u);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1], out[i]);
    EXPECT_EQ(out[2] - out[0], 2);  // 65534, 65535, then 0
    EXPECT_EQ(order.duplicates(), 2u);
    EXPECT_EQ(order.lost(), 2u);  // 2 and 5
    EXPECT_EQ(order.packets(), 19u);
}

TEST(SideBySideTest, KeysHeardAndSentArePaired)
{
    SideBySide keys;
    std::vector<StreamKey> out;
    const auto sink = [&](const StreamKey& k) { out.push_back(k); };
    keys.toneBegan('1', 0.10, 100.10);
    keys.toneEnded('1', 0.20);
    keys.event('1', 100.10, {0.10, 0.21, 10, true});
    keys.toneBegan('2', 0.50, 100.50);
    keys.event('3', 100.9, {0.90, 1.00, 8, false});
    keys.settle(0.4, 5.0, sink);  // the 2 is not judged yet
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].via, KeyVia::Both);
    EXPECT_EQ(out[0].event->volume, 10);
    keys.toneEnded('2', 0.60);
    keys.settle(5.0, 5.0, sink);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].key, '2');
    EXPECT_EQ(out[1].via, KeyVia::Tones);
    EXPECT_EQ(out[2].key, '3');
    EXPECT_EQ(out[2].via, KeyVia::Event);
    EXPECT_DOUBLE_EQ(out[2].start, 0.90);
    EXPECT_FALSE(out[2].event->ended);
    EXPECT_EQ(keys.tones(), "12");
    EXPECT_EQ(keys.events(), "13");
    EXPECT_TRUE(keys.disagree());
}

// One tone and two events of its key that both overlap it: the tone is
// paired with the first, the second is a key sent but not heard, whether
// the events come before the tone is judged or after.
TEST(SideBySideTest, ASecondEventOverATonePairedAlreadyIsAKeyOfItsOwn)
{
    for (const bool eventsFirst : {true, false}) {
        SideBySide keys;
        std::vector<StreamKey> out;
        const auto sink = [&](const StreamKey& k) { out.push_back(k); };
        keys.toneBegan('5', 0.10, 100.10);
        if (eventsFirst) {
            keys.event('5', 100.09, {0.09, 0.19, 10, true});
            keys.event('5', 100.20, {0.20, 0.30, 12, true});
            keys.settle(0.0, 5.0, sink);
        }
        keys.toneEnded('5', 0.31);
        if (!eventsFirst) {
            keys.event('5', 100.09, {0.09, 0.19, 10, true});
            keys.event('5', 100.20, {0.20, 0.30, 12, true});
        }
        keys.settle(5.0, 5.0, sink);
        SCOPED_TRACE(eventsFirst ? "events first" : "tone first");
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].via, KeyVia::Both);
        EXPECT_EQ(out[0].event->volume, 10);
        EXPECT_EQ(out[1].via, KeyVia::Event);
        EXPECT_EQ(out[1].event->volume, 12);
        EXPECT_EQ(keys.tones(), "5");
        EXPECT_EQ(keys.events(), "55");
        EXPECT_TRUE(keys.disagree());
    }
}

TEST(FormatGuessTest, EventsOpusAndIlbcByTheirShape)
{
    EXPECT_TRUE(LooksLikeEvent(Event(11, false, 10, 400)));
    EXPECT_FALSE(LooksLikeEvent(Bytes{0x7c, 0x00, 0x01, 0x90}));
    EXPECT_FALSE(LooksLikeEvent(Bytes(160, 0xff)));
    // Opus sent in bursts: its clock is told over a quarter of a second.
    const PacketShape first{0, 1.0, 70, 0x78};
    EXPECT_FALSE(GuessAudio(first, first, {960, 1.0004, 64, 0x78}));
    const auto opus = GuessAudio(first, {13440, 1.2, 64, 0x78}, {14400, 1.3, 64, 0x78});
    ASSERT_TRUE(opus);
    EXPECT_EQ(opus->name, "opus");
    const auto ilbc = GuessAudio(first, {0, 1.0, 50, 0}, {240, 1.03, 50, 0});
    ASSERT_TRUE(ilbc);
    EXPECT_EQ(ilbc->parameters, "mode=30");
    // G.711 under a dynamic type tells nothing of its law.
    EXPECT_FALSE(GuessAudio(first, {0, 1.0, 160, 0}, {160, 1.02, 160, 0}));
}

}  // namespace
}  // namespace tonehark::testing
