// One call captured by tcpdump, read as users bring it: as pcapng
// (converted with editcap), cut short, and through a pipe that stalls.

#include "tests/captures/CallCapture.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <regex>
#include <string>

namespace tonehark::testing::capturefile {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Keys = "5551234#";
const std::string Stream = "127.0.0.1:21502 \u2192 127.0.0.1:21504 PCMU ssrc 0x1a2b3c4d: ";

class CaptureFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!LoopbackCapture::Available()) return;
        Folder = std::make_unique<TempFolder>();
        UdpSinks sinks({21500, 21504});
        LoopbackCapture tcpdump(*Folder / "call.pcap", {21500, 21502, 21504, 21506});
        ASSERT_EQ(tcpdump.error(), "");
        SendUdp(SipWithSdp("INVITE sip:ivr@127.0.0.1 SIP/2.0", 21504, {"0 PCMU/8000", "101 telephone-event/8000"}),
                21506, 21500);
        CallPlan plan;
        plan.sound = G711Keys(Keys, "ul", 0.6);
        for (std::size_t i = 0; i < Keys.size(); ++i) plan.events.push_back({Keys[i], KeyStart(i), 0.1});
        SendRtp(plan.packets(), 21502, 21504);
        tcpdump.stop();
    }
    static void TearDownTestSuite() { Folder.reset(); }
    void SetUp() override
    {
        if (!Folder) GTEST_SKIP() << "tcpdump cannot capture on the loopback interface here";
    }
    static fs::path Capture() { return *Folder / "call.pcap"; }

    static std::unique_ptr<TempFolder> Folder;
};

std::unique_ptr<TempFolder> CaptureFileTest::Folder;

TEST_F(CaptureFileTest, PcapngGivesWhatPcapGives)
{
    const fs::path pcapng = *Folder / "call.pcapng";
    const ProgramRun convert = RunProgram("/usr/bin/editcap", {"-F", "pcapng", Capture().string(), pcapng.string()});
    ASSERT_EQ(convert.status, 0) << convert.err;
    ASSERT_EQ(ReadAll(pcapng).substr(0, 4), std::string("\x0a\x0d\x0d\x0a", 4));
    const ProgramRun pcap = Decode({"--json", Capture().string()});
    const ProgramRun ng = Decode({"--json", pcapng.string()});
    EXPECT_EQ(ng.status, 0) << ng.err;
    EXPECT_EQ(std::regex_replace(ng.out, std::regex("call\\.pcapng"), "call.pcap"), pcap.out);
    EXPECT_EQ(Decode({pcapng.string()}).out, Stream + Keys + "\n");
}

TEST_F(CaptureFileTest, ACaptureCutShortGivesItsStreamsToTheDamageAndFails)
{
    const std::string whole = ReadAll(Capture());
    const fs::path cut = *Folder / "cut.pcap";
    // Into a packet some way into the keys: the keys before it are
    // decoded, the last ones are not.
    WriteAll(cut, whole.substr(0, whole.size() * 6 / 10 + 7));
    const ProgramRun run = Decode({cut.string()});
    EXPECT_EQ(run.status, 2);
    std::smatch keys;
    ASSERT_TRUE(std::regex_match(run.out, keys, std::regex(Stream + "([0-9#]+)\n\\(failed\\)\n"))) << run.out;
    EXPECT_EQ(Keys.rfind(keys.str(1), 0), 0u) << keys.str(1);
    EXPECT_GE(keys.str(1).size(), 4u);
    EXPECT_LT(keys.str(1).size(), Keys.size());
    EXPECT_TRUE(std::regex_match(run.err, std::regex("tonehark: .*cut\\.pcap: truncated dump file; [^\n]*\n"))) << run.err;
    const auto lines = JsonLines(Decode({"--json", cut.string()}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["status"].toString(), "failed");
    EXPECT_TRUE(lines.back()["error"].toString().startsWith("truncated dump file"));
}

TEST_F(CaptureFileTest, ADamagedHeaderIsOneLine)
{
    std::string bytes = ReadAll(Capture());
    // The first packet's record claims more than any packet can hold.
    bytes.replace(24 + 8, 4, std::string("\xff\xff\xff\x7f", 4));
    WriteAll(*Folder / "damaged.pcap", bytes);
    const ProgramRun run = Decode({(*Folder / "damaged.pcap").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "(failed)\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(CaptureFileTest, DamagedCapturesEndWithTheirCauseInOneLine)
{
    // Bytes set at random in the packets (their headers, SIP, RTP), and the
    // end cut off: each run ends with status 0, 1 or 2, standard error holds
    // only the program's own lines, and a pipe gives what the file gives.
    const std::string whole = ReadAll(Capture());
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        std::string bytes = whole;
        for (int n = 0; n < 6; ++n) {
            const std::size_t at = 24 + random() % (bytes.size() - 24);
            bytes[at] = static_cast<char>(random() % 2 == 0 ? random() : 0xff);
        }
        if (round % 3 == 2) bytes.resize(24 + random() % (bytes.size() - 24));
        const fs::path damaged = *Folder / ("damaged-" + std::to_string(round) + ".pcap");
        WriteAll(damaged, bytes);
        const ProgramRun file = Decode({damaged.string()});
        const ProgramRun pipe = Decode({"-"}, StandardInput(bytes));
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_LE(file.status, 2);
        EXPECT_EQ(pipe.status, file.status);
        EXPECT_EQ(pipe.out, file.out);
        std::istringstream lines(file.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.rfind("tonehark: " + damaged.string() + ": ", 0), 0u) << line;
        }
        if (file.status == 2) {
            EXPECT_NE(file.err, "");
        }
    }
}

TEST_F(CaptureFileTest, AStalledPipeHasItsKeysToldWhileItWaits)
{
    // tcpdump -w - | tonehark -d --json -: the capture stops coming after
    // the call, and the keys are out before the pipe closes.
    ProgramProcess program(TONEHARK_PROGRAM, {"-d", "--json", "-"});
    ASSERT_EQ(program.error(), "");
    ASSERT_TRUE(program.write(ReadAll(Capture())));
    const bool told = program.readUntil(
        [](const ProgramRun& run) { return JsonLines(run.out).size() >= Keys.size(); }, 3000ms);
    EXPECT_TRUE(told) << program.run().out;
    program.closeInput();
    const ProgramRun run = program.finish(5000ms);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), Keys.size() + 2);
    std::string keys;
    for (std::size_t i = 0; i < Keys.size(); ++i) keys += lines[i]["key"].toString().toStdString();
    EXPECT_EQ(keys, Keys);
    EXPECT_EQ(lines.back()["file"].toString(), "-");
}

TEST_F(CaptureFileTest, TheSameFromStandardInputAsFromTheFile)
{
    const ProgramRun file = Decode({"--times", Capture().string()});
    const ProgramRun pipe = Decode({"--times", "-"}, StandardInputFrom(Capture()));
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(pipe.out, file.out);
    EXPECT_EQ(std::count(file.out.begin(), file.out.end(), '\n'), static_cast<long>(Keys.size()));
    EXPECT_TRUE(std::regex_search(file.out, std::regex("(^|\n)[0-9]+\\.[0-9]{2}\t5\tboth\t127\\.0\\.0\\.1:21502 \u2192 "
                                                      "127\\.0\\.0\\.1:21504 0x1a2b3c4d\n")))
        << file.out;
}

// The keys heard are measured and judged as a recording's are: a row of
// the table each, which ends with how the key came and its stream, and the
// tally of a profile on standard error.
TEST_F(CaptureFileTest, KeysHeardAreMeasuredAndJudgedAsARecordingsAre)
{
    const ProgramRun run = Decode({"--measure", "--profile", "itu-q24", Capture().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tonehark: " + Capture().string() + ": 8 of 8 keys pass itu-q24\n");
    std::istringstream lines(run.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("time\tkey\t", 0), 0u) << line;
    std::string keys;
    for (; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 16u) << line;
        keys += cells[1];
        EXPECT_GT(std::stod(cells[3]), 90) << line;                   // tone ms
        EXPECT_LT(std::fabs(std::stod(cells[6])), 1.0) << line;      // low %
        EXPECT_LT(std::fabs(std::stod(cells[8])), 1.0) << line;      // high %
        EXPECT_EQ(cells[13], "pass") << line;
        EXPECT_EQ(cells[14], "both");
        EXPECT_EQ(cells[15], "127.0.0.1:21502 \u2192 127.0.0.1:21504 0x1a2b3c4d");
    }
    EXPECT_EQ(keys, Keys);
}

// A capture of `flows` flows of one packet each that looks like RTP (a
// scan, or traffic whose bytes only happen to read so): Ethernet, IPv4,
// UDP, an RTP header with an SSRC of its own, 160 bytes of payload.
void WriteOnePacketFlows(const fs::path& path, std::uint32_t flows)
{
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The file's header, in this machine's byte order as libpcap writes it.
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(1);  // Ethernet
    std::string frame(14 + 20 + 8 + 12 + 160, '\0');
    const auto be16 = [&frame](std::size_t at, std::uint32_t v) {
        frame[at] = static_cast<char>(v >> 8);
        frame[at + 1] = static_cast<char>(v);
    };
    be16(12, 0x0800);
    frame[14] = 0x45;
    be16(16, static_cast<std::uint32_t>(frame.size() - 14));
    frame[22] = 64;
    frame[23] = 17;  // UDP
    frame[26] = 10, frame[29] = 1, frame[30] = 10, frame[33] = 2;
    be16(34, 40000);
    be16(36, 5004);
    be16(38, static_cast<std::uint32_t>(frame.size() - 34));
    frame[42] = static_cast<char>(0x80);
    for (std::uint32_t i = 0; i < flows; ++i) {
        be16(44, i);
        be16(50, i >> 16);
        be16(52, i);
        // 4,000 a second: all of them within the minute that a flow is kept.
        put32(1700000000 + i / 4000);
        put32(i % 4000 * 250);
        put32(static_cast<std::uint32_t>(frame.size()));
        put32(static_cast<std::uint32_t>(frame.size()));
        out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
}

// Memory follows the streams, not the flows that might have become one:
// 200,000 flows of a packet each take no more than 2,000 do.
TEST(CaptureMemoryTest, FlowsThatOnlyLookLikeRtpAreNotAllKept)
{
    TempFolder folder;
    WriteOnePacketFlows(folder / "few.pcap", 2000);
    WriteOnePacketFlows(folder / "many.pcap", 200000);
    // Under AddressSanitizer, what it holds back of the memory freed to
    // catch its use is not the program's.
    ProgramInput input;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    input.env = {"ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=0"};
    const ProgramRun few = Decode({(folder / "few.pcap").string()}, input);
    const ProgramRun many = Decode({(folder / "many.pcap").string()}, input);
    EXPECT_EQ(few.status, 1) << few.err;
    EXPECT_EQ(many.status, 1) << many.err;
    // No stream: the capture's line alone, empty.
    EXPECT_EQ(many.out, "\n");
    // Kept, they would take some 60 MB more.
    EXPECT_LT(many.peakKilobytes, few.peakKilobytes + 16 * 1024);
}

}  // namespace
}  // namespace tonehark::testing::capturefile
