// The keys as JSON lines: what a program reading them gets back.

#include "output/JsonKeyOutput.h"

#include "tests/support/JsonLines.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tonehark::testing {
namespace {

class JsonKeyOutputTest : public ::testing::Test {
protected:
    std::vector<QJsonObject> objects() const { return JsonLines(out.str()); }

    std::ostringstream out;
    KeyStream stream{out};
    JsonKeyOutput keys{stream};
};

TEST_F(JsonKeyOutputTest, AKeyIsWrittenOnceItsEndIsKnownInSecondsToTheMillisecond)
{
    keys.begin("call.wav", InputKind::File);
    keys.keyAppended('5', 13824);  // 1.2538... s
    EXPECT_EQ(out.str(), "");
    keys.keyReleased('5', 15360);  // 1.3931... s
    EXPECT_EQ(out.str(), R"({"end":1.393,"file":"call.wav","key":"5","start":1.254})"
                         "\n");
}

// Keys come out in the order in which they were appended, the last ones
// when the recording ends.
TEST_F(JsonKeyOutputTest, KeysComeInTheirOrderAndTheRecordingsEndEndsTheRest)
{
    keys.begin("-", InputKind::Stream);
    keys.keyAppended('1', 0);
    keys.keyAppended('2', 11025);
    keys.keyReleased('2', 22050);
    EXPECT_EQ(out.str(), "");
    keys.keyReleased('1', 33075);
    keys.keyAppended('#', 44100);
    keys.end(55125);
    const auto found = objects();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]["key"].toString(), "1");
    EXPECT_EQ(found[0]["end"].toDouble(), 3.0);
    EXPECT_EQ(found[1]["key"].toString(), "2");
    EXPECT_EQ(found[2]["key"].toString(), "#");
    EXPECT_EQ(found[2]["start"].toDouble(), 4.0);
    EXPECT_EQ(found[2]["end"].toDouble(), 5.0);
    EXPECT_EQ(found[2]["file"].toString(), "-");
}

TEST_F(JsonKeyOutputTest, ACaptureHasNoFile)
{
    keys.begin({}, InputKind::Capture);
    keys.keyAppended('7', 11025);
    keys.end(22050);
    EXPECT_EQ(out.str(), R"({"end":2,"key":"7","start":1})"
                         "\n");
}

// With the clock, a live input's key carries its time of day as "time", the
// moment its tones began (known as it is appended, though written at its
// end), the last member in the order of the names: the others as they were.
TEST(JsonKeyOutputClockTest, TellsTheTimeOfDayAtWhichEachKeyBegan)
{
    const TimeZone utc("UTC0");
    std::ostringstream out;
    KeyStream stream(out);
    JsonKeyOutput keys(stream, true);
    const WallClock::time_point noon = WallClock::time_point(std::chrono::seconds(1751371200));  // 2025-07-01T12:00:00Z
    keys.begin("-", InputKind::Stream);
    keys.arrived(11025 * 2, noon);  // two seconds in at noon
    keys.keyAppendedOn('5', 2205 * 2, 1);  // 0.4 s
    keys.arrived(11025 * 10, noon + std::chrono::seconds(8));  // later chunks move the clock on
    keys.keyReleased('5', 11025);
    keys.end(11025 * 10);
    EXPECT_EQ(out.str(), R"({"channel":1,"end":1,"file":"-","key":"5","start":0.4,"time":"2025-07-01T11:59:58.400+00:00"})"
                         "\n");
}

// Every recording is summed up in a line of its own, so that a program can
// tell a recording without keys, or one that failed, from one that was never
// read.
TEST_F(JsonKeyOutputTest, EveryRecordingEndsWithASummary)
{
    keys.begin("quiet.wav", InputKind::File);
    keys.end(22050);
    keys.finished("quiet.wav", {22050, 0, "", false});
    keys.begin("cut.wav", InputKind::File);
    keys.keyAppended('3', 0);
    keys.end(5512);
    keys.finished("cut.wav", {5512, 1, "Truncated or corrupt data", false});
    keys.begin("gone.wav", InputKind::File);
    keys.finished("gone.wav", {0, 0, "No such file or directory", false});
    keys.begin("-", InputKind::Stream);
    keys.finished("-", {110250, 4, "", true});
    EXPECT_EQ(out.str(), R"({"duration":2,"file":"quiet.wav","keys":0,"status":"decoded"})"
                         "\n"
                         R"({"end":0.5,"file":"cut.wav","key":"3","start":0})"
                         "\n"
                         R"({"duration":0.5,"error":"Truncated or corrupt data","file":"cut.wav","keys":1,"status":"failed"})"
                         "\n"
                         R"({"duration":0,"error":"No such file or directory","file":"gone.wav","keys":0,"status":"failed"})"
                         "\n"
                         R"({"duration":10,"file":"-","keys":4,"status":"stopped"})"
                         "\n");
}

// Control characters are escaped as JSON does; bytes that are not UTF-8
// cannot be JSON text, so the name shows U+FFFD for them and keeps its
// exact bytes, escaped, beside.
TEST_F(JsonKeyOutputTest, NamesKeepTheirBytesReadably)
{
    const std::string controls = "line\nbreak\x1b[2J \xc3\xa9.wav";
    keys.finished(controls, {0, 0, "x", false});
    const std::string stray = "x\xff\\y.wav";
    keys.finished(stray, {0, 0, "x\xfe", false});
    const auto found = objects();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["file"].toString().toStdString(), controls);
    EXPECT_FALSE(found[0].contains("file_escaped"));
    EXPECT_NE(out.str().find(R"(line\nbreak\u001b[2J)"), std::string::npos) << out.str();
    EXPECT_EQ(found[1]["file"].toString(), QString::fromUtf8("x\xef\xbf\xbd\\y.wav"));
    EXPECT_EQ(found[1]["file_escaped"].toString(), R"(x\xff\\y.wav)");
    EXPECT_EQ(found[1]["error"].toString(), QString::fromUtf8("x\xef\xbf\xbd"));
}

}  // namespace
}  // namespace tonehark::testing
