// What is measured of each key, as the JSON lines and the table give it:
// the measures rounded, a verdict against a profile and its tally, the
// presses that nearly made a key in words, in the order in which they began.

#include "output/Explanation.h"
#include "output/JsonKeyOutput.h"

#include "tests/support/JsonLines.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <sstream>

namespace tonehark::testing {
namespace {

KeyMeasures Measures(double lowHz, double highHz, double lowDbfs, double highDbfs, std::optional<std::int64_t> pause)
{
    KeyMeasures m;
    m.lowHz = lowHz;
    m.highHz = highHz;
    m.lowDbfs = lowDbfs;
    m.highDbfs = highDbfs;
    m.snrDb = 41.26;
    m.pause = pause;
    return m;
}

// A '5' (770 and 1336 Hz) 0.5 % and 1 % high, 2 dB of twist.
const KeyMeasures Five = Measures(773.85, 1349.36, -12.04, -10.03, 1103);

RejectedPress OffTune()
{
    RejectedPress press;
    press.key = '9';
    press.start = 11025;
    press.end = 11025 + 662;
    press.channel = 2;
    press.rule = PressRule::Tuning;
    press.value = 2.63;
    press.limit = 2;
    press.tone = 0;
    press.measures = Measures(874.4, 1477.2, -20, -19, std::nullopt);
    return press;
}

Profile Q24Like()
{
    const ProfileRead read = ParseProfile("frequency -1.5 1.5\ntwist -8 4\ntone 40 -\npause 40 -\n", "q24-like");
    return *read.profile;
}

TEST(KeyMeasuresOutputTest, EachKeyObjectHoldsItsMeasuresRounded)
{
    std::ostringstream out;
    KeyStream stream(out);
    JsonKeyOutput keys(stream);
    keys.begin("call.wav", InputKind::File);
    keys.keyAppendedOn('5', 2205, 1);
    keys.keyMeasured('5', 2205 + 772, Five);
    const auto found = JsonLines(out.str());
    ASSERT_EQ(found.size(), 1u) << out.str();
    const QJsonObject& key = found[0];
    EXPECT_EQ(key["key"].toString(), "5");
    EXPECT_EQ(key["low_hz"].toDouble(), 773.9);
    EXPECT_EQ(key["high_hz"].toDouble(), 1349.4);
    EXPECT_EQ(key["low_error"].toDouble(), 0.5);
    EXPECT_EQ(key["high_error"].toDouble(), 1.0);
    EXPECT_EQ(key["low_dbfs"].toDouble(), -12.0);
    EXPECT_EQ(key["high_dbfs"].toDouble(), -10.0);
    // G.711: a full-scale sine is +3.14 dBm0.
    EXPECT_EQ(key["low_dbm0"].toDouble(), -8.9);
    EXPECT_EQ(key["high_dbm0"].toDouble(), -6.9);
    EXPECT_EQ(key["twist_db"].toDouble(), 2.0);
    EXPECT_EQ(key["snr_db"].toDouble(), 41.3);
    EXPECT_EQ(key["pause"].toDouble(), 0.1);
    EXPECT_EQ(key["start"].toDouble(), 0.2);
    EXPECT_EQ(key["end"].toDouble(), 0.27);
    // Without a profile, no verdict.
    EXPECT_FALSE(key.contains("verdict"));
    EXPECT_FALSE(key.contains("faults"));
}

TEST(KeyMeasuresOutputTest, AProfileGivesEachKeyItsVerdictAndCountsThem)
{
    std::ostringstream out;
    KeyStream stream(out);
    JsonKeyOutput keys(stream);
    const Profile profile = Q24Like();
    keys.judgeAgainst(&profile);
    keys.begin("call.wav", InputKind::File);
    keys.keyAppendedOn('5', 0, 1);
    keys.keyMeasured('5', 772, Five);
    // 2 % off, 11 dB of twist, 25 ms long after a pause of 20 ms.
    keys.keyAppendedOn('5', 992, 1);
    keys.keyMeasured('5', 992 + 276, Measures(785.4, 1336, -8, -19, 220));
    const auto found = JsonLines(out.str());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["verdict"].toString(), "pass");
    EXPECT_TRUE(found[0]["faults"].toArray().isEmpty());
    EXPECT_EQ(found[1]["verdict"].toString(), "fail");
    QStringList faults;
    for (const auto& fault : found[1]["faults"].toArray()) faults << fault.toString();
    EXPECT_EQ(faults, (QStringList{"low_frequency", "twist", "tone", "pause"}));
    EXPECT_EQ(keys.tally().passed, 1u);
    EXPECT_EQ(keys.tally().failed, 1u);
    // A new input is counted afresh.
    keys.begin("next.wav", InputKind::File);
    EXPECT_EQ(keys.tally().passed + keys.tally().failed, 0u);
}

// The presses that nearly made a key come with "rejected" in place of "key",
// in the order in which they began among the keys (one that sounds from
// before it holds it back), and only where asked for.
TEST(KeyMeasuresOutputTest, PressesThatNearlyMadeAKeyAreObjectsOfTheirOwnInTheirOrder)
{
    for (const bool explain : {false, true}) {
        std::ostringstream out;
        KeyStream stream(out);
        JsonKeyOutput keys(stream, false, explain);
        keys.begin("call.wav", InputKind::File);
        keys.keyAppendedOn('1', 0, 1);
        keys.pressRejected(OffTune());  // began after the '1', which still sounds
        EXPECT_EQ(out.str(), "");
        keys.keyMeasured('1', 13000, Five);
        keys.keyAppendedOn('3', 22050, 1);
        keys.end(30000);
        const auto found = JsonLines(out.str());
        ASSERT_EQ(found.size(), explain ? 3u : 2u) << out.str();
        EXPECT_EQ(found[0]["key"].toString(), "1");
        if (!explain) continue;
        const QJsonObject& press = found[1];
        EXPECT_FALSE(press.contains("key"));
        EXPECT_EQ(press["rejected"].toString(), "9");
        EXPECT_EQ(press["rule"].toString(), "tuning");
        EXPECT_EQ(press["value"].toDouble(), 2.63);
        EXPECT_EQ(press["limit"].toDouble(), 2.0);
        EXPECT_EQ(press["reason"].toString(), "low tone 2.6 % off (at most 2 %)");
        EXPECT_EQ(press["channel"].toInt(), 2);
        EXPECT_EQ(press["start"].toDouble(), 1.0);
        EXPECT_EQ(press["end"].toDouble(), 1.06);
        EXPECT_EQ(press["low_hz"].toDouble(), 874.4);
        EXPECT_EQ(found[2]["key"].toString(), "3");
    }
}

struct Words {
    PressRule rule;
    double value, limit;
    int tone;
    const char* name;
    const char* said;
};

class ExplanationWords : public ::testing::TestWithParam<Words> {};

TEST_P(ExplanationWords, TellTheRuleItsMeasureAndTheLimit)
{
    RejectedPress press;
    press.rule = GetParam().rule;
    press.value = GetParam().value;
    press.limit = GetParam().limit;
    press.tone = GetParam().tone;
    EXPECT_EQ(PressRuleName(press.rule), std::string(GetParam().name));
    EXPECT_EQ(Explanation(press), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ExplanationWords,
    ::testing::Values(
        Words{PressRule::Duration, 18.04, 30, -1, "duration", "tones of 18 ms (at least 30 ms)"},
        Words{PressRule::Floor, -47.26, -45, 1, "floor", "high tone at -47.3 dBFS (at least -45 dBFS)"},
        Words{PressRule::Twist, -11.2, 9, -1, "twist", "twist 11.2 dB (at most 9 dB)"},
        Words{PressRule::Echo, 24.3, 20, -1, "echo", "the key before it again, 24.3 dB weaker: an echo (from 20 dB weaker)"},
        Words{PressRule::Tuning, 2.6, 2, 0, "tuning", "low tone 2.6 % off (at most 2 %)"},
        Words{PressRule::Tuning, -3.5, 2, 1, "tuning", "high tone 3.5 % off (at most 2 %)"},
        Words{PressRule::GroupShare, 41, 50, 0, "group_share", "low tone only 41 % of its group's band (at least 50 %)"},
        Words{PressRule::RunnerUp, 3.1, 4.8, 1, "runner_up",
              "another tone of its group only 3.1 dB below the high tone (at least 4.8 dB)"},
        Words{PressRule::Clean, 2, 3, -1, "clean", "other sounds beside its tones: 2 clean frames (at least 3)"},
        Words{PressRule::SteadyNoise, 4.2, 3, -1, "steady_noise",
              "too short for its noise, which changed 4.2 dB around it (at most 3 dB)"},
        Words{PressRule::UnderSpeech, 14.2, 20, -1, "under_speech", "under speech, not 20 dB above it (14.2 dB)"},
        Words{PressRule::SpeechTogether, 9, 6, -1, "speech_together",
              "under speech, tones began or ended 9 ms apart (at most 6 ms)"},
        Words{PressRule::SpeechFrames, 5, 8, -1, "speech_frames", "under speech, 5 frames (at least 8)"},
        Words{PressRule::New, 5.2, 9, -1, "new", "its tones sounded around it too: 5.2 dB above what was there (at least 9 dB)"},
        Words{PressRule::Together, 52, 40, -1, "together", "tones began or ended 52 ms apart (at most 40 ms)"},
        Words{PressRule::NotesTogether, 20, 15, -1, "notes_together",
              "among notes, tones began or ended 20 ms apart (at most 15 ms)"},
        Words{PressRule::Drowned, 1.2, 2, -1, "drowned",
              "weaker tone only 1.2 dB above the loudest sound around it (at least 2 dB)"},
        Words{PressRule::Harmonic, 7.3, 5, -1, "harmonic",
              "two harmonics of one voice: its others 7.3 dB above the gaps between them (at most 5 dB)"}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// The table: a header, then a row per key; tab-separated for programs,
// aligned for a person, its numbers with a full stop.
TEST(KeyMeasuresOutputTest, TheTableHasAHeaderAndARowPerKey)
{
    for (const bool tabs : {true, false}) {
        std::ostringstream out;
        KeyStream stream(out);
        TextKeyFormat format;
        format.table = true;
        format.tabs = tabs;
        format.explain = true;
        TextKeyOutput keys(stream, format);
        keys.begin("call.wav", InputKind::File);
        keys.keyAppendedOn('5', 2205, 1);
        keys.pressRejected(OffTune());
        keys.keyMeasured('5', 2205 + 772, Five);
        keys.end(30000);
        keys.finished("call.wav", {30000, 1, {}, false});
        std::istringstream lines(out.str());
        std::vector<std::string> line;
        for (std::string l; std::getline(lines, l);) line.push_back(l);
        ASSERT_EQ(line.size(), 3u) << out.str();
        if (tabs) {
            EXPECT_EQ(line[0], "time\tkey\tch\ttone ms\tpause ms\tlow Hz\tlow %\thigh Hz\thigh %\tlow dBm0\thigh dBm0\t"
                               "twist dB\tSNR dB\tverdict");
            EXPECT_EQ(line[1], "0.200\t5\t1\t70.0\t100.0\t773.9\t0.50\t1349.4\t1.00\t-8.9\t-6.9\t2.0\t41.3\tkey");
            EXPECT_EQ(line[2], "1.000\t9\t2\t60.0\t-\t874.4\t2.63\t1477.2\t0.01\t-16.9\t-15.9\t1.0\t41.3\t"
                               "no key: low tone 2.6 % off (at most 2 %)");
        } else {
            // Each column lines up with its header: the numbers end where
            // their header ends.
            EXPECT_EQ(line[0].find("low Hz") + 6, line[1].find("773.9") + 5);
            EXPECT_EQ(line[0].find("SNR dB") + 6, line[2].find("41.3") + 4);
            EXPECT_EQ(line[1].find("  key"), line[1].size() - 5);
            EXPECT_EQ(line[2].find('\t'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tonehark::testing
