// The command line as users use it on what they have: a stereo call
// recording with the keys on one party's channel, a batch of JSON lines over
// recordings with and without keys, headerless samples named as arecord and
// sox name them, and the window asked for where there is no display. One row
// per case, each with its fixture made here.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"
#include "tones/Speech.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::used {
namespace {

namespace fs = std::filesystem;

const std::string Keys = "5551234#";

std::vector<std::int16_t> KeyTones(int rate, double dbfs = -20)
{
    return KeysAndSilence(Keys, rate, 1.0 / 3, dbfs);
}

// The other party of a call: speech as loud as the keys' tones, all the
// time the keys sound.
std::vector<std::int16_t> OtherParty(std::size_t length, int rate)
{
    std::vector<std::int16_t> talk;
    while (talk.size() < length) {
        const SpeechSound speech = Speak("Yes, I can hear you. Please enter the number now.", Voice{"en+m3"}, rate);
        EXPECT_EQ(speech.error, "");
        if (!speech.error.empty()) break;
        for (const float s : speech.samples) {
            talk.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s * 0.6f, -1.0f, 1.0f) * 32767)));
        }
    }
    talk.resize(length, 0);
    return talk;
}

struct Row {
    const char* name;
    std::function<void(const fs::path& folder)> check;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class CommandLineAsUsedTest : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLineAsUsedTest, GivesWhatUsersExpect)
{
    TempFolder folder;
    GetParam().check(folder.path());
}

const Row Rows[] = {
    // A stereo call recording: the keys on one channel, the other party
    // talking on the other. Each channel is analysed on its own, the keys
    // merged in time; JSON tells the channel; --channel takes one.
    {"StereoCallWithTheKeysOnOneChannel",
     [](const fs::path& folder) {
         const int rate = 8000;
         const std::vector<std::int16_t> keys = KeyTones(rate);
         const fs::path call = folder / "call.wav";
         ASSERT_EQ(WriteSound(call, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
                              Interleave(OtherParty(keys.size(), rate), keys)),
                   "");
         const ProgramRun both = Decode({call.string()});
         EXPECT_EQ(both.status, 0) << both.err;
         EXPECT_EQ(both.out, Keys + "\n");
         const ProgramRun json = Decode({"--json", call.string()});
         std::string heard;
         for (const QJsonObject& object : JsonLines(json.out)) {
             if (object.contains("key")) {
                 heard += object["key"].toString().toStdString();
                 EXPECT_EQ(object["channel"].toInt(), 2);
             }
         }
         EXPECT_EQ(heard, Keys);
         const ProgramRun talker = Decode({"--channel", "1", call.string()});
         EXPECT_EQ(talker.status, 1) << talker.err;
         EXPECT_EQ(talker.out, "\n");
         const ProgramRun keyer = Decode({"--channel", "2", call.string()});
         EXPECT_EQ(keyer.out, Keys + "\n");
         const ProgramRun none = Decode({"--channel", "3", call.string()});
         EXPECT_EQ(none.status, 2);
         EXPECT_EQ(none.err, "tonehark: " + call.string() + ": It has no channel 3, only 2\n");
     }},
    // The same keys on both channels (a mono call kept as stereo) are heard
    // once.
    {"AKeyOnTwoChannelsAtOnceIsOneKey",
     [](const fs::path& folder) {
         const std::vector<std::int16_t> keys = KeyTones(11025);
         const fs::path call = folder / "both.wav";
         ASSERT_EQ(WriteSound(call, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, Interleave(keys, keys)), "");
         const ProgramRun run = Decode({"--times", call.string()});
         EXPECT_EQ(run.status, 0) << run.err;
         // "seconds<TAB>key<TAB>channel": the channel that heard it first.
         std::string heard;
         std::istringstream lines(run.out);
         for (std::string line; std::getline(lines, line);) {
             ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
             heard += line[line.find('\t') + 1];
         }
         EXPECT_EQ(heard, Keys);
     }},
    // --json over a batch: every recording is summed up in a line of its
    // own, one that holds no key and one that failed included.
    {"JsonTellsEveryRecordingOfABatch",
     [](const fs::path& folder) {
         const fs::path quiet = folder / "quiet.wav";
         ASSERT_EQ(WriteSound(quiet, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, GenerateNoise(1.0, -50, 4)), "");
         const fs::path keyed = folder / "keyed.wav";
         ASSERT_EQ(WriteSound(keyed, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, KeyTones(8000)), "");
         const fs::path missing = folder / "missing.wav";
         const ProgramRun alone = Decode({"--json", quiet.string()});
         EXPECT_EQ(alone.status, 1);
         const auto objects = JsonLines(alone.out);
         ASSERT_EQ(objects.size(), 1u) << alone.out;
         EXPECT_EQ(objects[0]["status"].toString(), "decoded");
         EXPECT_EQ(objects[0]["keys"].toInt(), 0);
         EXPECT_NEAR(objects[0]["duration"].toDouble(), 1.0, 0.05);

         const ProgramRun batch = Decode({"--json", quiet.string(), keyed.string(), missing.string()});
         EXPECT_EQ(batch.status, 2);
         std::vector<std::string> summaries;
         for (const QJsonObject& object : JsonLines(batch.out)) {
             if (object.contains("status")) {
                 summaries.push_back(object["file"].toString().toStdString() + " " +
                                     object["status"].toString().toStdString() + " " +
                                     std::to_string(object["keys"].toInt()));
             }
         }
         EXPECT_EQ(summaries, (std::vector<std::string>{quiet.string() + " decoded 0",
                                                        keyed.string() + " decoded " + std::to_string(Keys.size()),
                                                        missing.string() + " failed 0"}));
     }},
    // Headerless samples by the names that arecord and sox give their
    // encodings, in any case.
    {"EncodingsByTheToolsNames",
     [](const fs::path& folder) {
         const fs::path wav = folder / "keys.wav";
         ASSERT_EQ(WriteSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, KeyTones(8000, -12)), "");
         const std::pair<int, std::vector<const char*>> encodings[] = {
             {SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, {"S16_LE", "s16", "S16"}},
             {SF_FORMAT_RAW | SF_FORMAT_PCM_U8, {"U8", "ub"}},
             {SF_FORMAT_RAW | SF_FORMAT_ULAW, {"MU_LAW", "mu-law", "ul"}},
             {SF_FORMAT_RAW | SF_FORMAT_ALAW, {"A_LAW", "a-law"}},
         };
         for (const auto& [format, names] : encodings) {
             const fs::path raw = folder / "keys.raw";
             ASSERT_EQ(WriteSound(raw, format, 8000, 1, KeyTones(8000, -12)), "");
             for (const char* name : names) {
                 const ProgramRun run = Decode({"--raw", "--rate", "8000", "--encoding", name, raw.string()});
                 EXPECT_EQ(run.status, 0) << name << ": " << run.err;
                 EXPECT_EQ(run.out, Keys + "\n") << name;
             }
         }
     }},
    // The window where there is no display (ssh, a service): one line that
    // says what to do, status 2.
    {"WindowWithoutADisplay",
     [](const fs::path&) {
         ProgramInput noDisplay;
         noDisplay.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
         const ProgramRun run = RunProgram(TONEHARK_PROGRAM, {}, noDisplay);
         EXPECT_EQ(run.status, 2);
         EXPECT_EQ(run.err, "tonehark: no display: use --decode or --listen, or set DISPLAY / WAYLAND_DISPLAY\n");
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineAsUsedTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing::used
