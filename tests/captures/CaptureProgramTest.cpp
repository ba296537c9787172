// The built program on packet captures made as users make them: tcpdump on
// the loopback interface while ffmpeg sends keys as RTP, or while a sender
// of the tests' own sends a call's sound and its RFC 4733 events (with the
// repeated end packets, packets lost, reordered and sent twice, an SSRC
// that changes, timestamps that jump), with SIP and SDP or without.

#include "tests/captures/CallCapture.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tonehark::testing::captures {
namespace {

namespace fs = std::filesystem;

const std::string Keys = "5551234#";

// Where a case's call goes: the ports it may use, all captured.
struct Ports {
    int base;
    int sip() const { return base; }
    int caller() const { return base + 2; }
    int callee() const { return base + 4; }
    int other() const { return base + 6; }
    std::vector<int> all() const { return {base, base + 2, base + 4, base + 6}; }
};

// A call's keys in PCMU as the sender sends them, with an event for each
// key of `sent` at its place (a key of `sent` not in Keys goes after the
// last).
CallPlan Call(const std::string& silent = "", const std::string& sent = "")
{
    CallPlan plan;
    plan.sound = G711Keys(Keys, "ul", 0.6, silent);
    std::size_t from = 0;
    for (const char key : sent) {
        const std::size_t at = Keys.find(key, from);
        const std::size_t place = at == std::string::npos ? Keys.size() : at;
        if (at != std::string::npos) from = at + 1;
        plan.events.push_back({key, KeyStart(place), 0.1});
    }
    return plan;
}

void Invite(const Ports& ports, const std::vector<std::string>& maps, const std::string& profile = "RTP/AVP",
            const std::string& crypto = "")
{
    SendUdp(SipWithSdp("INVITE sip:ivr@127.0.0.1 SIP/2.0", ports.caller(), maps, profile, crypto), ports.other(),
            ports.sip());
    SendUdp(SipWithSdp("SIP/2.0 200 OK", ports.callee(), maps, profile, crypto), ports.sip(), ports.other());
}

const std::vector<std::string> PcmuAndEvents{"0 PCMU/8000", "101 telephone-event/8000"};

struct Case {
    std::string name;
    std::function<void(const Ports&, const fs::path& folder)> call;
    // The lines on standard output, as patterns (the ends that ffmpeg
    // picks and its SSRC vary).
    std::vector<std::string> lines;
    int status = 0;
    // What standard error says, as a pattern; empty: nothing.
    std::string err;
    // More to check in the JSON lines.
    std::function<void(const std::vector<QJsonObject>&)> json;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// "127.0.0.1:A → 127.0.0.1:B CODEC ssrc 0x1a2b3c4d: KEYS", the source port
// and SSRC any where ffmpeg sent it.
std::string Line(int from, int to, const std::string& codec, const std::string& keys, std::uint32_t ssrc = 0x1a2b3c4d,
                 const std::string& host = "127.0.0.1")
{
    char ssrcText[16];
    std::snprintf(ssrcText, sizeof ssrcText, "0x%08x", ssrc);
    return Escaped(host) + ":" + (from > 0 ? std::to_string(from) : std::string("[0-9]+")) + " \u2192 " + Escaped(host) +
           ":" + std::to_string(to) + " " + codec + " ssrc " + (from > 0 ? std::string(ssrcText) : "0x[0-9a-f]{8}") +
           Escaped(keys);
}

// The low and the high tone of a key, in Hz.
std::pair<double, double> NominalTones(char key)
{
    static const std::string Rows[4] = {"123A", "456B", "789C", "*0#D"};
    static constexpr double Low[4] = {697, 770, 852, 941};
    static constexpr double High[4] = {1209, 1336, 1477, 1633};
    for (int row = 0; row < 4; ++row) {
        const std::size_t column = Rows[row].find(key);
        if (column != std::string::npos) return {Low[row], High[column]};
    }
    ADD_FAILURE() << "no key " << key;
    return {0, 0};
}

// The keys' objects and the summaries of a run's JSON lines.
std::vector<QJsonObject> KeyObjects(const std::vector<QJsonObject>& lines)
{
    std::vector<QJsonObject> keys;
    for (const QJsonObject& o : lines) {
        if (o.contains("key")) keys.push_back(o);
    }
    return keys;
}
QJsonObject StreamSummary(const std::vector<QJsonObject>& lines, int index = 0)
{
    for (const QJsonObject& o : lines) {
        if (o.contains("codec") && index-- == 0) return o;
    }
    ADD_FAILURE() << "no summary of a stream";
    return {};
}

std::vector<std::string> FfmpegSends(const fs::path& folder, const Ports& ports, const std::vector<std::string>& codec,
                                     const std::string& url = "rtp")
{
    WriteAll(folder / "keys.wav", CraftWav(8000, KeysAndSilence(Keys, 8000, 0.6)));
    EXPECT_EQ(FfmpegRtp(folder / "keys.wav", codec, ports.callee(), url), "");
    return {};
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases{
        {"PcmuFromFfmpeg",
         [](const Ports& p, const fs::path& f) {
             FfmpegSends(f, p, {"-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-max_delay", "20000"});
         },
         {Line(0, 21004, "PCMU", ": " + Keys)}, 0, "", {}},
        {"PcmaFromFfmpeg",
         [](const Ports& p, const fs::path& f) {
             FfmpegSends(f, p, {"-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1", "-max_delay", "20000"});
         },
         {Line(0, 21014, "PCMA", ": " + Keys)}, 0, "", {}},
        {"G722FromFfmpeg",
         [](const Ports& p, const fs::path& f) {
             FfmpegSends(f, p, {"-c:a", "g722", "-ar", "16000", "-ac", "1", "-max_delay", "20000"});
         },
         {Line(0, 21024, "G722", ": " + Keys)}, 0, "", {}},
        {"OpusFromFfmpegKnownByItsShape",
         [](const Ports& p, const fs::path& f) {
             FfmpegSends(f, p, {"-c:a", "libopus", "-ar", "48000", "-ac", "1", "-b:a", "32k"});
         },
         {Line(0, 21034, "opus", ": " + Keys)}, 0, "", {}},
        {"TonesAndEventsAgree",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents);
             SendRtp(Call("", Keys).packets(), p.caller(), p.callee());
         },
         {Line(21042, 21044, "PCMU", ": " + Keys)},
         0,
         "",
         [](const std::vector<QJsonObject>& lines) {
             const auto keys = KeyObjects(lines);
             ASSERT_EQ(keys.size(), Keys.size());
             // Times from the capture's first packet, the INVITE's.
             const double start = StreamSummary(lines)["start"].toDouble();
             EXPECT_GT(start, 0);
             for (std::size_t i = 0; i < keys.size(); ++i) {
                 EXPECT_EQ(keys[i]["via"].toString(), "both");
                 EXPECT_EQ(keys[i]["stream"].toString(), "127.0.0.1:21042>127.0.0.1:21044 0x1a2b3c4d");
                 EXPECT_NEAR(keys[i]["start"].toDouble() - start, KeyStart(i), 0.03);
                 EXPECT_NEAR(keys[i]["event_start"].toDouble() - start, KeyStart(i), 0.03);
                 EXPECT_EQ(keys[i]["volume"].toInt(), -10);
                 EXPECT_TRUE(keys[i]["ended"].toBool());
                 EXPECT_TRUE(std::regex_match(keys[i]["time"].toString().toStdString(),
                                              std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
             }
             const QJsonObject stream = StreamSummary(lines);
             EXPECT_EQ(stream["codec"].toString(), "PCMU");
             EXPECT_EQ(stream["tones"].toString().toStdString(), Keys);
             EXPECT_EQ(stream["events"].toString().toStdString(), Keys);
             EXPECT_EQ(stream["lost"].toInt(), 0);
         }},
        {"OnlyEvents",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents);
             SendRtp(Call(Keys, Keys).packets(), p.caller(), p.callee());
         },
         {Line(21052, 21054, "PCMU", ": " + Keys)},
         0,
         "",
         [](const std::vector<QJsonObject>& lines) {
             for (const QJsonObject& key : KeyObjects(lines)) {
                 EXPECT_EQ(key["via"].toString(), "event");
                 EXPECT_NEAR(key["end"].toDouble() - key["start"].toDouble(), 0.1, 0.001);
             }
             EXPECT_EQ(StreamSummary(lines)["tones"].toString(), "");
         }},
        {"TonesAndEventsDisagree",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents);
             // The events leave out the 2 and send a 9 that was never heard.
             SendRtp(Call("", "555134#9").packets(), p.caller(), p.callee());
         },
         {Line(21062, 21064, "PCMU", ": 5551[2 tones]34#[9 event]")},
         0,
         "tonehark: .*: 127\\.0\\.0\\.1:21062 \u2192 127\\.0\\.0\\.1:21064 ssrc 0x1a2b3c4d: its tones and events "
         "differ: tones 5551234#, events 555134#9\n",
         {}},
        {"EventsKnownByTheirShapeWithoutSdp",
         [](const Ports& p, const fs::path&) {
             CallPlan plan = Call(Keys, Keys);
             plan.eventType = 96;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21072, 21074, "PCMU", ": " + Keys)}, 0, "", {}},
        {"LostReorderedAndDuplicatedPackets",
         [](const Ports& p, const fs::path&) {
             CallPlan plan = Call("", Keys);
             // Sound in the middle of keys, an event's first packet and one
             // of its end packets, pairs swapped, packets twice.
             plan.lose = {12, 13, 31, 48, 70};
             plan.swap = {20, 40, 60, 80};
             plan.duplicate = {25, 26, 90};
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21082, 21084, "PCMU", ": " + Keys)},
         0,
         "",
         [](const std::vector<QJsonObject>& lines) {
             const QJsonObject stream = StreamSummary(lines);
             EXPECT_EQ(stream["lost"].toInt(), 5);
             EXPECT_EQ(stream["duplicates"].toInt(), 3);
             for (const QJsonObject& key : KeyObjects(lines)) EXPECT_EQ(key["via"].toString(), "both");
         }},
        {"SsrcChangeBeginsAnotherStream",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents);
             CallPlan plan = Call("", Keys);
             plan.newSsrcAt = 1.05;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21092, 21094, "PCMU", ": 55512"), Line(21092, 21094, "PCMU", ": 34#", 0x1a2b3c4e)}, 0, "", {}},
        {"TimestampJumpBeginsASegment",
         [](const Ports& p, const fs::path&) {
             CallPlan plan = Call("", Keys);
             plan.jumpAt = 1.05;
             plan.jumpTicks = 8000 * 3600;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21102, 21104, "PCMU", ": " + Keys)},
         0,
         "",
         [](const std::vector<QJsonObject>& lines) {
             const auto keys = KeyObjects(lines);
             ASSERT_EQ(keys.size(), Keys.size());
             // The segment after the jump is placed by its packets'
             // capture times.
             const double start = StreamSummary(lines)["start"].toDouble();
             for (std::size_t i = 0; i < keys.size(); ++i) {
                 EXPECT_NEAR(keys[i]["start"].toDouble() - start, KeyStart(i), 0.06);
             }
         }},
        {"Ipv6",
         [](const Ports& p, const fs::path&) {
             UdpSinks sinks({p.callee()}, true);
             SendRtp(Call().packets(), p.caller(), p.callee(), true);
         },
         {Line(21112, 21114, "PCMU", ": " + Keys, 0x1a2b3c4d, "[::1]")}, 0, "", {}},
        {"SipOverTcpNamesDynamicTypes",
         [](const Ports& p, const fs::path&) {
             const std::string invite =
                 SipWithSdp("INVITE sip:ivr@127.0.0.1 SIP/2.0", p.callee(), {"97 PCMA/8000", "96 telephone-event/8000"});
             SendTcp(invite, p.sip(), invite.size() / 2);
             CallPlan plan = Call("", Keys);
             plan.sound = G711Keys(Keys, "al", 0.6);
             plan.audioType = 97;
             plan.eventType = 96;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21122, 21124, "PCMA", ": " + Keys)}, 0, "", {}},
        {"SrtpFromFfmpegIsListedEncrypted",
         [](const Ports& p, const fs::path& f) {
             FfmpegSends(f, p,
                         {"-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-max_delay", "20000", "-srtp_out_suite",
                          "AES_CM_128_HMAC_SHA1_80", "-srtp_out_params", "zRJe7HNxdvO9iy2sW9pRZ+RcUvfhBBFq3zRcYFjW"},
                         "srtp");
         },
         {Line(0, 21134, "PCMU", " (encrypted):")},
         1, "", {}},
        {"SrtpWithPayloadsInTheClearHasItsEventsRead",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents, "RTP/SAVP",
                    "1 AES_CM_128_HMAC_SHA1_80 inline:zRJe7HNxdvO9iy2sW9pRZ+RcUvfhBBFq3zRcYFjW UNENCRYPTED_SRTP");
             CallPlan plan = Call(Keys, Keys);
             plan.tagBytes = 10;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21142, 21144, "PCMU", " (encrypted): " + Keys)}, 0, "", {}},
        {"SrtpEncryptedEventsAreNotRead",
         [](const Ports& p, const fs::path&) {
             Invite(p, PcmuAndEvents, "RTP/SAVP", "1 AES_CM_128_HMAC_SHA1_80 inline:zRJe7HNxdvO9iy2sW9pRZ+RcUvfhBBFq3zRcYFjW");
             CallPlan plan = Call("", Keys);
             plan.tagBytes = 10;
             SendRtp(plan.packets(), p.caller(), p.callee());
         },
         {Line(21152, 21154, "PCMU", " (encrypted):")},
         1, "", {}},
        {"OtherTrafficIsPassedOver",
         [](const Ports& p, const fs::path&) {
             // Datagrams that are no RTP, a run of RTP-like ones whose
             // sequence numbers jump about, and TCP that is no SIP.
             for (int i = 0; i < 20; ++i) {
                 // A DNS query for example.org (its labels apart: a hex
                 // escape runs on into the letters a to f).
                 const std::string dns("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07"
                                       "example\x03"
                                       "org\x00\x00\x01\x00\x01",
                                       29);
                 SendUdp(dns, p.other(), p.sip());
                 std::string rtpLike(172, '\0');
                 rtpLike[0] = '\x80';
                 rtpLike[3] = static_cast<char>(i * 37);
                 SendUdp(rtpLike, p.other(), p.sip());
             }
             SendTcp("GET / HTTP/1.1\r\nHost: example.org\r\n\r\n", p.sip(), 10);
             SendRtp(Call().packets(), p.caller(), p.callee());
         },
         {Line(21162, 21164, "PCMU", ": " + Keys)}, 0, "", {}},
    };
    return cases;
}

class CaptureCase : public ::testing::TestWithParam<Case> {};

TEST_P(CaptureCase, DecodesAsCaptured)
{
    if (!LoopbackCapture::Available()) GTEST_SKIP() << "tcpdump cannot capture on the loopback interface here";
    const Case& c = GetParam();
    const auto named = std::find_if(Cases().begin(), Cases().end(), [&](const Case& other) { return other.name == c.name; });
    const auto index = static_cast<std::size_t>(named - Cases().begin());
    const Ports ports{21000 + 10 * static_cast<int>(index)};
    TempFolder folder;
    const fs::path capture = folder / "call.pcap";
    {
        UdpSinks sinks({ports.callee(), ports.sip(), ports.other()});
        LoopbackCapture tcpdump(capture, ports.all(), {ports.sip()});
        ASSERT_EQ(tcpdump.error(), "");
        c.call(ports, folder.path());
        tcpdump.stop();
    }
    const ProgramRun text = Decode({capture.string()});
    EXPECT_EQ(text.status, c.status) << text.err;
    std::vector<std::string> lines;
    std::istringstream out(text.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines.size()) << text.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i] << "\nas\n" << c.lines[i];
    }
    if (c.err.empty()) {
        EXPECT_EQ(text.err, "");
    } else {
        EXPECT_TRUE(std::regex_match(text.err, std::regex(c.err))) << text.err;
    }
    const ProgramRun json = Decode({"--json", capture.string()});
    EXPECT_EQ(json.status, c.status);
    const auto objects = JsonLines(json.out);
    ASSERT_FALSE(objects.empty());
    const QJsonObject& summary = objects.back();
    EXPECT_EQ(summary["status"].toString(), "decoded");
    EXPECT_EQ(static_cast<std::size_t>(summary["streams"].toInt()), c.lines.size());
    // A key heard has what was measured of its tones, whatever the codec
    // carried it; one only sent as an event has none.
    for (const QJsonObject& key : KeyObjects(objects)) {
        const std::string via = key["via"].toString().toStdString();
        const char name = key["key"].toString().toStdString().at(0);
        SCOPED_TRACE(std::string("key ") + name + " via " + via);
        if (via == "event") {
            EXPECT_FALSE(key.contains("low_hz"));
            EXPECT_FALSE(key.contains("snr_db"));
            continue;
        }
        const auto [low, high] = NominalTones(name);
        EXPECT_NEAR(key["low_hz"].toDouble(), low, low * 0.01);
        EXPECT_NEAR(key["high_hz"].toDouble(), high, high * 0.01);
        EXPECT_NEAR(key["low_dbfs"].toDouble(), -12, 3);
        EXPECT_GT(key["snr_db"].toDouble(), 15);
    }
    if (c.json) c.json(objects);
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tonehark::testing::captures
