// The end of a recording as sox writes it: every sample is analysed, so a
// key that ends at the recording's last sample, or just before it, is
// heard with its own end, and the recording's duration is its own length.

#include "tests/commandline/BroughtInputs.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace tonehark::testing {
namespace {

struct EndCase {
    int rate;
    const char* type;
    double tailSeconds;  // silence after the key's tone
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.rate << " Hz " << c.type << ", " << c.tailSeconds << " s after the key";
}

class RecordingEndTest : public ::testing::TestWithParam<EndCase> {};

// 0.2 s of silence, 60 ms of "5", and the tail, made by sox.
TEST_P(RecordingEndTest, TheLastKeyEndsWhereItsToneEndedAndTheDurationIsTheRecordings)
{
    const EndCase& c = GetParam();
    TempFolder folder;
    const std::string file = (folder / (std::string("short.") + c.type)).string();
    const std::string rate = std::to_string(c.rate);
    const ProgramRun sox = RunProgram(brought::Installed("sox"),
                                      {"-n", "-r", rate, "-b", "16", "-c", "1", file, "synth", "0.06", "sine", "770",
                                       "sine", "1336", "channels", "1", "pad", "0.2", std::to_string(c.tailSeconds)});
    ASSERT_EQ(sox.status, 0) << sox.err;
    const ProgramRun run = Decode({"--json", file});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 2u) << run.out;
    EXPECT_EQ(objects[0]["key"].toString(), "5");
    EXPECT_NEAR(objects[0]["start"].toDouble(), 0.2, 0.002);
    EXPECT_NEAR(objects[0]["end"].toDouble(), 0.26, 0.002);
    EXPECT_DOUBLE_EQ(objects[1]["duration"].toDouble(), 0.26 + c.tailSeconds);
}

INSTANTIATE_TEST_SUITE_P(Sox, RecordingEndTest,
                         ::testing::Values(EndCase{8000, "wav", 0}, EndCase{11025, "wav", 0.02},
                                           EndCase{44100, "flac", 0}, EndCase{48000, "wav", 0.03},
                                           EndCase{16000, "flac", 0.01}));

}  // namespace
}  // namespace tonehark::testing
