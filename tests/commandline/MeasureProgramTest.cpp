// The built program measuring keys as users run it: the table of --measure
// (tab-separated into a pipe, aligned on a terminal), a profile's verdicts,
// its line on standard error and status 3, a profile that cannot be read,
// the presses that nearly made a key told in words, and keys that sox made
// at known frequencies and levels measured as sox made them.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"
#include "tones/ChildProcess.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

// A key as a sender made it: off nominal by `off` percent (both tones), its
// tones at `lowDbfs` and `highDbfs` (sine peaks), `onMs` long after `offMs`
// of silence.
struct PressedKey {
    char key;
    double off = 0;
    double lowDbfs = -12, highDbfs = -10;
    double onMs = 80, offMs = 80;
};

fs::path WritePressed(const fs::path& path, const std::vector<PressedKey>& keys, int rate = 8000)
{
    std::vector<std::int16_t> samples;
    double phase = 0.3;
    for (const PressedKey& k : keys) {
        samples.resize(samples.size() + static_cast<std::size_t>(k.offMs * rate / 1000), 0);
        const auto [fl, fh] = KeyFrequencies(k.key);
        const double low = 32767 * std::pow(10.0, k.lowDbfs / 20), high = 32767 * std::pow(10.0, k.highDbfs / 20);
        const auto length = static_cast<std::size_t>(k.onMs * rate / 1000);
        for (std::size_t n = 0; n < length; ++n) {
            const double t = static_cast<double>(n) / rate;
            samples.push_back(static_cast<std::int16_t>(
                std::lround(low * std::sin(2 * std::numbers::pi * fl * (1 + k.off / 100) * t + phase) +
                            high * std::sin(2 * std::numbers::pi * fh * (1 + k.off / 100) * t + 2 * phase))));
        }
        phase += 1.1;
    }
    samples.resize(samples.size() + static_cast<std::size_t>(rate / 2), 0);
    EXPECT_EQ(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, samples), "");
    return path;
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> TabCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    return cells;
}

TEST(MeasureProgramTest, TheTableIsTabSeparatedIntoAPipeAndAlignedOnATerminal)
{
    TempFolder folder;
    const fs::path keys = WritePressed(folder / "keys.wav", {{'5', 1.0}, {'#', -0.5, -20, -16, 60, 120}});
    const ProgramRun piped = Decode({"--measure", keys.string()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    const std::vector<std::string> lines = TextLines(piped.out);
    ASSERT_EQ(lines.size(), 3u) << piped.out;
    EXPECT_EQ(TabCells(lines[0]), (std::vector<std::string>{"time", "key", "ch", "tone ms", "pause ms", "low Hz", "low %",
                                                         "high Hz", "high %", "low dBm0", "high dBm0", "twist dB",
                                                         "SNR dB"}));
    const std::vector<std::string> first = TabCells(lines[1]), second = TabCells(lines[2]);
    ASSERT_EQ(first.size(), 13u);
    EXPECT_EQ(first[0], "0.080");
    EXPECT_EQ(first[1], "5");
    EXPECT_EQ(first[2], "1");
    EXPECT_NEAR(std::stod(first[3]), 80, 0.2);
    EXPECT_EQ(first[4], "-");  // the first key has no pause before it
    EXPECT_EQ(first[5], "777.7");
    EXPECT_EQ(first[6], "1.00");
    EXPECT_EQ(first[7], "1349.4");
    EXPECT_EQ(first[9], "-8.9");  // -12 dBFS: -8.86 dBm0
    EXPECT_EQ(first[11], "2.0");
    EXPECT_EQ(second[1], "#");
    EXPECT_NEAR(std::stod(second[3]), 60, 0.2);
    EXPECT_NEAR(std::stod(second[4]), 120, 0.2);
    EXPECT_EQ(second[6], "-0.50");
    EXPECT_EQ(second[10], "-12.9");
    EXPECT_EQ(second[11], "4.0");

    // On a terminal: aligned, no tabs, the same figures.
    ProgramInput terminal;
    terminal.errOnTerminal = true;
    terminal.outOnTerminal = true;
    const ProgramRun shown = Decode({"--measure", keys.string()}, terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err.find('\t'), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("    time  key  ch  tone ms  pause ms   low Hz   low %"), std::string::npos) << shown.err;
    EXPECT_TRUE(std::regex_search(shown.err, std::regex(R"(   0\.080  5     1     (79\.9|80\.0|80\.1)         -    777\.7    1\.00)")))
        << shown.err;
}

// A profile judges each key: its verdict in JSON and the table, a line per
// recording on standard error, and status 3 when a key failed.
TEST(MeasureProgramTest, AProfilesVerdictsTallyAndStatus)
{
    TempFolder folder;
    const fs::path good = WritePressed(folder / "good.wav", {{'1'}, {'2'}});
    // The low tone 3 dB above the high one, after a pause of 45 ms.
    const fs::path bad = WritePressed(folder / "bad.wav", {{'1'}, {'9', 0, -10, -13, 80, 45}});
    const ProgramRun passed = Decode({"--profile", "itu-q24", "--json", good.string()});
    EXPECT_EQ(passed.status, 0);
    EXPECT_EQ(passed.err, "tonehark: " + good.string() + ": 2 of 2 keys pass itu-q24\n");
    for (const QJsonObject& key : JsonLines(passed.out)) {
        if (key.contains("key")) {
            EXPECT_EQ(key["verdict"].toString(), "pass");
        }
    }

    const ProgramRun failed = Decode({"--profile", "as-ca-s002", "--measure", good.string(), bad.string()});
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.err, "tonehark: " + good.string() + ": 2 of 2 keys pass as-ca-s002\n" + "tonehark: " +
                              bad.string() + ": 1 of 2 keys pass as-ca-s002\n");
    const std::vector<std::string> lines = TextLines(failed.out);
    ASSERT_EQ(lines.size(), 5u) << failed.out;
    EXPECT_EQ(TabCells(lines[0]).front(), "file");
    EXPECT_EQ(TabCells(lines[0]).back(), "verdict");
    // The sender's standard: at least 70 ms between digits (here 80 ms) ...
    EXPECT_EQ(TabCells(lines[1]).back(), "pass");
    EXPECT_EQ(TabCells(lines[2]).back(), "pass");
    EXPECT_EQ(TabCells(lines[3]).back(), "pass");
    // ... and the twist 0 to 4 dB, the high tone louder.
    EXPECT_EQ(TabCells(lines[4]).back(), "fail: twist, pause");
    EXPECT_EQ(TabCells(lines[4])[2], "9");

    // No key to judge: said so; status 1 as without a profile.
    const fs::path silence = WritePressed(folder / "silence.wav", {});
    const ProgramRun none = Decode({"--profile", "itu-q24", silence.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tonehark: " + silence.string() + ": no key to judge against itu-q24\n");
}

TEST(MeasureProgramTest, AProfileThatCannotBeReadIsOneLineAndStatus2)
{
    TempFolder folder;
    const fs::path keys = WritePressed(folder / "keys.wav", {{'1'}});
    const fs::path mine = folder / "mine.profile";
    std::ofstream(mine) << "title Mine\nfrequency -1 1\nlevel -25 O\n";
    const ProgramRun malformed = Decode({"--profile", mine.string(), keys.string()});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err, "tonehark: " + mine.string() + ":3: 'O' is not a number (nor '-' for none)\n");

    const ProgramRun unknown = Decode({"--profile", "./q24.profile", keys.string()});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "tonehark: ./q24.profile: No such file or directory\n");
    const ProgramRun name = Decode({"--profile", "q24", keys.string()});
    EXPECT_EQ(name.status, 2);
    EXPECT_EQ(name.err,
              "tonehark: no profile called 'q24': the profiles are as-ca-s002, itu-q24 (or give a profile file)\n");

    // A user's own profile that is well formed works as a standard one.
    std::ofstream(mine) << "frequency -0.5 0.5   # my exchange's\n";
    const ProgramRun own = Decode({"--profile", mine.string(), keys.string()});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.err, "tonehark: " + keys.string() + ": 1 of 1 key passes " + mine.string() + "\n");
}

// The presses that nearly made a key, each with the rule that rejected it
// and its measure against the limit, in words: in JSON in place of a key,
// in the table as a row.
TEST(MeasureProgramTest, ExplainTellsWhyEachNearMissIsNoKey)
{
    TempFolder folder;
    const fs::path keys = WritePressed(folder / "near.wav", {
                                                             {'4'},
                                                             {'7', 2.6},                 // off tune
                                                             {'1', 0, -3, -14.2},       // 11.2 dB of twist
                                                             {'8', 0, -12, -10, 18},    // too short
                                                             {'0'},
                                                         });
    const ProgramRun run = Decode({"--json", "--explain", keys.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 6u) << run.out;
    EXPECT_EQ(objects[0]["key"].toString(), "4");
    EXPECT_EQ(objects[1]["rejected"].toString(), "7");
    EXPECT_EQ(objects[1]["rule"].toString(), "tuning");
    EXPECT_TRUE(std::regex_match(objects[1]["reason"].toString().toStdString(),
                                 std::regex(R"(low tone 2\.[56] % off \(at most 2 %\))")))
        << objects[1]["reason"].toString().toStdString();
    EXPECT_EQ(objects[2]["rejected"].toString(), "1");
    EXPECT_EQ(objects[2]["rule"].toString(), "twist");
    EXPECT_TRUE(std::regex_match(objects[2]["reason"].toString().toStdString(),
                                 std::regex(R"(twist 1[01]\.\d dB \(at most 9 dB\))")))
        << objects[2]["reason"].toString().toStdString();
    EXPECT_EQ(objects[3]["rejected"].toString(), "8");
    EXPECT_EQ(objects[3]["rule"].toString(), "duration");
    EXPECT_TRUE(std::regex_match(objects[3]["reason"].toString().toStdString(),
                                 std::regex(R"(tones of 1[6-9](\.\d)? ms \(at least 30 ms\))")))
        << objects[3]["reason"].toString().toStdString();
    EXPECT_EQ(objects[4]["key"].toString(), "0");
    EXPECT_EQ(objects[5]["keys"].toInt(), 2);
    // Scripts that select keys get the keys alone.
    int keysSelected = 0;
    for (const QJsonObject& o : objects) keysSelected += o.contains("key") ? 1 : 0;
    EXPECT_EQ(keysSelected, 2);

    // In text: rows of the table, even without --measure.
    const ProgramRun table = Decode({"--explain", keys.string()});
    const std::vector<std::string> lines = TextLines(table.out);
    ASSERT_EQ(lines.size(), 6u) << table.out;
    EXPECT_EQ(TabCells(lines[1]).back(), "key");
    EXPECT_EQ(TabCells(lines[2]).back().rfind("no key: low tone 2.", 0), 0u) << lines[2];
    EXPECT_EQ(TabCells(lines[4]).back().rfind("no key: tones of ", 0), 0u) << lines[4];
}

// Keys that sox makes, each tone on its own at a known amplitude (vol 0.25:
// -12.04 dBFS; vol 0.2: -13.98 dBFS), mixed, with 50 ms of silence before
// and 100 ms after: their frequencies, levels, times and pause as sox made
// them.
TEST(MeasureProgramTest, MeasuresKeysMadeBySox)
{
    TempFolder folder;
    const auto sox = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"sox"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildRun run = RunChild(argv, std::chrono::seconds(30), 1 << 20);
        EXPECT_EQ(run.error, "") << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
    };
    const auto tone = [&](const std::string& name, int hz, const char* volume) {
        const std::string file = (folder / (name + ".wav")).string();
        sox({"-n", "-r", "8000", "-b", "16", "-c", "1", file, "synth", "0.1", "sine", std::to_string(hz), "vol", volume});
        return file;
    };
    // "9" (852 + 1477 Hz) and "A" (697 + 1633 Hz).
    const std::string nine = (folder / "nine.wav").string(), a = (folder / "a.wav").string();
    sox({"-m", "-v", "1", tone("852", 852, "0.25"), "-v", "1", tone("1477", 1477, "0.2"), nine, "pad", "0.05", "0.1"});
    sox({"-m", "-v", "1", tone("697", 697, "0.25"), "-v", "1", tone("1633", 1633, "0.2"), a, "pad", "0.05", "0.1"});
    const fs::path both = folder / "both.wav";
    sox({nine, a, both.string()});
    const ProgramRun run = Decode({"--json", both.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 3u) << run.out;
    const struct {
        const char* key;
        double low, high, start;
    } made[] = {{"9", 852, 1477, 0.05}, {"A", 697, 1633, 0.30}};
    for (std::size_t i = 0; i < 2; ++i) {
        const QJsonObject& key = objects[i];
        SCOPED_TRACE(made[i].key);
        EXPECT_EQ(key["key"].toString(), made[i].key);
        EXPECT_NEAR(key["low_hz"].toDouble(), made[i].low, 0.5);
        EXPECT_NEAR(key["high_hz"].toDouble(), made[i].high, 0.5);
        EXPECT_NEAR(key["low_dbfs"].toDouble(), -12.04, 0.2);
        EXPECT_NEAR(key["high_dbfs"].toDouble(), -13.98, 0.2);
        EXPECT_NEAR(key["twist_db"].toDouble(), -1.94, 0.2);
        EXPECT_NEAR(key["start"].toDouble(), made[i].start, 0.001);
        EXPECT_NEAR(key["end"].toDouble(), made[i].start + 0.1, 0.001);
    }
    EXPECT_FALSE(objects[0].contains("pause"));
    EXPECT_NEAR(objects[1]["pause"].toDouble(), 0.15, 0.001);
}

}  // namespace
}  // namespace tonehark::testing
