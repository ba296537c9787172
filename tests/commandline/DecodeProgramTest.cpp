// The decode mode of the program, run as a user runs it: recordings that the
// tests write with libsndfile from the tone generator, decoded by the built
// program, from files and from standard input.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = TONEHARK_PROGRAM;

// One block of the analysis, in seconds.
constexpr double BlockSeconds = 512.0 / 11025.0;

struct TimedKey {
    double seconds;
    char key;
};

// The lines of --times, "seconds<TAB>key", after an optional "name: ";
// where the recording has more than one channel, a tab and the channel
// (1 to `channels`) follow.
std::vector<TimedKey> ParseTimes(const std::string& out, const std::string& prefix = "", int channels = 1)
{
    std::vector<TimedKey> keys;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "line without \"" << prefix << "\": " << line;
            continue;
        }
        line = line.substr(prefix.size());
        if (channels > 1) {
            const auto last = line.rfind('\t');
            const int channel = last == std::string::npos ? 0 : std::atoi(line.c_str() + last + 1);
            if (channel < 1 || channel > channels || line.size() != last + 2) {
                ADD_FAILURE() << "no channel from 1 to " << channels << " after the key: " << line;
                continue;
            }
            line.erase(last);
        }
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab + 2 != line.size() || line.find('.') != tab - 3) {
            ADD_FAILURE() << "not \"seconds.hh<TAB>key\": " << line;
            continue;
        }
        keys.push_back({std::stod(line.substr(0, tab)), line[tab + 1]});
    }
    return keys;
}

// ---------------------------------------------------------------------------
// Formats

struct FormatCase {
    const char* name;
    int format;
    int rate;
    int channels;
    bool fromStandardInput;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name << (c.fromStandardInput ? " from standard input" : "");
}

class DecodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormatTest, DecodesItsKeysExactlyWithTheirTimes)
{
    const FormatCase& c = GetParam();
    if (!CanWrite(c.format, c.rate, c.channels)) {
        GTEST_SKIP() << "the installed libsndfile does not write " << c.name;
    }
    TempFolder folder;
    const fs::path file = folder / "keys.sound";
    const Recording recording = WriteKeys(file, c.format, c.rate, c.channels, 5);

    ProgramInput input;
    std::string argument = file.string();
    if (c.fromStandardInput) {
        input = StandardInput(ReadAll(file));
        argument = "-";
    }

    const ProgramRun plain = Decode({argument}, input);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, recording.keys + "\n");
    EXPECT_EQ(plain.err, "");

    const ProgramRun timed = Decode({"--times", argument}, input);
    EXPECT_EQ(timed.status, 0);
    EXPECT_EQ(timed.err, "");
    const std::vector<TimedKey> keys = ParseTimes(timed.out, "", c.channels);
    ASSERT_EQ(keys.size(), recording.keys.size()) << timed.out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].key, recording.keys[i]) << "key " << i;
        // The time printed is the start of the block in which the key was
        // appended, rounded to hundredths.
        EXPECT_NEAR(keys[i].seconds, recording.starts[i], BlockSeconds + 0.005) << "key " << i << " " << keys[i].key;
    }
}

const FormatCase FormatCases[] = {
    {"Wav8kMono16bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, false},
    {"Wav44kStereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, false},
    {"Flac48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, false},
    {"OggVorbis22k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, false},
    {"Mp3At16k", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1, false},
    {"Opus48kStereo", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, false},
    {"Wav8kMono16bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, true},
    {"Wav44kStereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, true},
    {"Flac48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, true},
    {"OggVorbis22k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, true},
    {"Mp3At16k", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1, true},
    {"Opus48kStereo", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Recordings, DecodeFormatTest, ::testing::ValuesIn(FormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name) + (info.param.fromStandardInput ? "_Stdin" : "_File");
                         });

// ---------------------------------------------------------------------------
// Several recordings, and recordings that fail

// Two good recordings around the one under test.
struct Company {
    fs::path first;
    fs::path last;
    Recording firstKeys;
    Recording lastKeys;
};

Company WriteCompany(const TempFolder& folder)
{
    Company c;
    c.first = folder / "first.wav";
    c.last = folder / "last.flac";
    c.firstKeys = WriteKeys(c.first, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 11);
    c.lastKeys = WriteKeys(c.last, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 12);
    return c;
}

TEST(DecodeProgramTest, SeveralRecordingsPrintOneNamedLineEach)
{
    TempFolder folder;
    const Company c = WriteCompany(folder);
    const ProgramRun run = Decode({c.first.string(), c.last.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.first.string() + ": " + c.firstKeys.keys + "\n" + c.last.string() + ": " + c.lastKeys.keys + "\n");
    EXPECT_EQ(run.err, "");
}

// Times are for programs to read: a full stop, also where the user's locale
// writes numbers with a decimal comma.
TEST(DecodeProgramTest, TimesKeepTheirFullStopInALocaleWithADecimalComma)
{
    TempFolder folder;
    const ProgramRun made = RunProgram("/usr/bin/localedef",
                                       {"-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()});
    ASSERT_EQ(made.status, 0) << "cannot make a German locale: " << made.err;
    const fs::path file = folder / "keys.wav";
    const Recording recording = WriteKeys(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 5);

    ProgramInput german;
    german.env = {"LOCPATH=" + folder.path().string(), "LC_ALL=de_DE.UTF-8"};
    const ProgramRun run = Decode({"--times", file.string()}, german);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(','), std::string::npos) << run.out;
    EXPECT_EQ(ParseTimes(run.out, "").size(), recording.keys.size()) << run.out;
}

TEST(DecodeProgramTest, SeveralRecordingsWithTimesPrintNamedLinesPerKey)
{
    TempFolder folder;
    const Company c = WriteCompany(folder);
    const ProgramRun run = Decode({"--times", c.first.string(), "-"}, StandardInput(ReadAll(c.last)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string split = std::string("(standard input): ");
    const auto at = run.out.find(split);
    ASSERT_NE(at, std::string::npos) << run.out;
    const auto first = ParseTimes(run.out.substr(0, at), c.first.string() + ": ");
    const auto last = ParseTimes(run.out.substr(at), split);
    ASSERT_EQ(first.size(), 16u);
    ASSERT_EQ(last.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i].key, c.firstKeys.keys[i]);
        EXPECT_NEAR(first[i].seconds, c.firstKeys.starts[i], BlockSeconds + 0.005);
        EXPECT_EQ(last[i].key, c.lastKeys.keys[i]);
        EXPECT_NEAR(last[i].seconds, c.lastKeys.starts[i], BlockSeconds + 0.005);
    }
}

struct BrokenCase {
    const char* name;
    // Makes the broken recording in the folder and returns its path.
    fs::path (*make)(const TempFolder& folder);
    std::string cause;  // the start of the reported cause
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

const BrokenCase BrokenCases[] = {
    {"Missing", [](const TempFolder& f) { return f / "missing.wav"; }, "No such file or directory"},
    {"Empty",
     [](const TempFolder& f) {
         WriteAll(f / "empty.wav", "");
         return f / "empty.wav";
     },
     "File is empty"},
    {"TextRenamedWav",
     [](const TempFolder& f) {
         WriteAll(f / "notes.wav", "Call back on Monday about the 3 o'clock meeting.\n");
         return f / "notes.wav";
     },
     "Format not recognised"},
    {"WavCutInItsData",
     [](const TempFolder& f) {
         const fs::path whole = f / "whole.wav";
         WriteKeys(whole, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 13);
         const std::string bytes = ReadAll(whole);
         WriteAll(f / "cut.wav", bytes.substr(0, bytes.size() / 2 + 1));
         return f / "cut.wav";
     },
     "Truncated: the data ends after"},
    // libsndfile's Vorbis reader leaks on this failed open; the sanitizer run
    // shows that the suppression of that leak holds.
    {"OggCutInItsHeaders",
     [](const TempFolder& f) {
         const fs::path whole = f / "whole.ogg";
         WriteKeys(whole, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 13);
         WriteAll(f / "cut.ogg", ReadAll(whole).substr(0, 1000));
         return f / "cut.ogg";
     },
     "Supported file format but file is malformed"},
    {"Directory",
     [](const TempFolder& f) {
         fs::create_directory(f / "folder.wav");
         return f / "folder.wav";
     },
     "Is a directory"},
};

class DecodeBrokenTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DecodeBrokenTest, IsReportedOnOneLineAndTheOthersAreStillDecoded)
{
    TempFolder folder;
    const Company c = WriteCompany(folder);
    const fs::path broken = GetParam().make(folder);

    const ProgramRun run = Decode({c.first.string(), broken.string(), c.last.string()});
    EXPECT_EQ(run.status, 2);
    const std::string start = "tonehark: " + broken.string() + ": " + GetParam().cause;
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_NE(run.out.find(c.first.string() + ": " + c.firstKeys.keys + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.last.string() + ": " + c.lastKeys.keys + "\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Recordings, DecodeBrokenTest, ::testing::ValuesIn(BrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// Every line parses, a failed recording among others included: the keys of
// each recording, then the failure, then the keys of the next.
TEST(DecodeProgramTest, JsonLinesParseWithAFailureBetweenTheRecordings)
{
    TempFolder folder;
    const Company c = WriteCompany(folder);
    const fs::path missing = folder / "missing.wav";
    const ProgramRun run = Decode({"--json", c.first.string(), missing.string(), c.last.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tonehark: " + missing.string() + ": No such file or directory\n");
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 35u) << run.out;
    const auto checkKeys = [](const std::vector<QJsonObject>& keys, const fs::path& file, const Recording& recording) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const QJsonObject& key = keys[i];
            // Each key with its measures, and from the second on the pause
            // before it.
            QStringList members{"channel", "end", "file", "high_dbfs", "high_dbm0", "high_error", "high_hz", "key",
                                "low_dbfs", "low_dbm0", "low_error", "low_hz", "snr_db", "start", "twist_db"};
            if (i > 0) members.insert(12, "pause");
            EXPECT_EQ(key.keys(), members) << i;
            EXPECT_EQ(key["channel"].toInt(), 1);
            EXPECT_EQ(key["file"].toString().toStdString(), file.string());
            EXPECT_EQ(key["key"].toString().toStdString(), std::string(1, recording.keys[i]));
            EXPECT_NEAR(key["start"].toDouble(), recording.starts[i], BlockSeconds);
            // Keys of 100 ms, each released in its pause.
            EXPECT_NEAR(key["end"].toDouble() - key["start"].toDouble(), 0.1, BlockSeconds);
        }
    };
    // Each recording's keys, then its summary.
    const auto checkSummary = [](const QJsonObject& summary, const fs::path& file, const Recording& recording) {
        EXPECT_EQ(summary.keys(), (QStringList{"duration", "file", "keys", "status"}));
        EXPECT_EQ(summary["file"].toString().toStdString(), file.string());
        EXPECT_EQ(summary["keys"].toInt(), static_cast<int>(recording.keys.size()));
        EXPECT_EQ(summary["status"].toString(), "decoded");
        EXPECT_GT(summary["duration"].toDouble(), recording.starts.back());
    };
    checkKeys({objects.begin(), objects.begin() + 16}, c.first, c.firstKeys);
    checkSummary(objects[16], c.first, c.firstKeys);
    EXPECT_EQ(objects[17], (QJsonObject{{"file", QString::fromStdString(missing.string())},
                                        {"error", "No such file or directory"},
                                        {"duration", 0},
                                        {"keys", 0},
                                        {"status", "failed"}}));
    checkKeys({objects.begin() + 18, objects.begin() + 34}, c.last, c.lastKeys);
    checkSummary(objects[34], c.last, c.lastKeys);
}

TEST(DecodeProgramTest, TheKeysBeforeACutAreStillPrinted)
{
    TempFolder folder;
    const fs::path whole = folder / "whole.wav";
    const Recording recording = WriteKeys(whole, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 14);
    const std::string bytes = ReadAll(whole);
    WriteAll(folder / "cut.wav", bytes.substr(0, bytes.size() / 2));

    const ProgramRun run = Decode({(folder / "cut.wav").string()});
    EXPECT_EQ(run.status, 2);
    // The cut falls in the eighth key's pause or tone: the first seven are
    // whole, on the line that says the recording failed.
    const std::string mark = " (failed)\n";
    ASSERT_GE(run.out.size(), 7 + mark.size());
    ASSERT_EQ(run.out.substr(run.out.size() - mark.size()), mark) << run.out;
    const std::string keys = run.out.substr(0, run.out.size() - mark.size());
    EXPECT_EQ(keys.substr(0, 7), recording.keys.substr(0, 7));
    EXPECT_EQ(recording.keys.rfind(keys, 0), 0u) << run.out;
}

TEST(DecodeProgramTest, NoiseDecodesToNoKeyWithStatusOne)
{
    TempFolder folder;
    const fs::path noise = folder / "noise.wav";
    ASSERT_EQ(WriteSound(noise, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, GenerateNoise(5, -20, 3)), "");

    const ProgramRun alone = Decode({noise.string()});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "\n");
    EXPECT_EQ(alone.err, "");

    const ProgramRun timed = Decode({"--times", noise.string()});
    EXPECT_EQ(timed.status, 1);
    EXPECT_EQ(timed.out, "");

    // With keys in another recording the run has decoded keys.
    const Company c = WriteCompany(folder);
    const ProgramRun withKeys = Decode({noise.string(), c.first.string()});
    EXPECT_EQ(withKeys.status, 0);
    EXPECT_EQ(withKeys.out, noise.string() + ":\n" + c.first.string() + ": " + c.firstKeys.keys + "\n");
}

// ---------------------------------------------------------------------------
// Progress

// Feeds a recording to standard input in eight parts over about 1.6 seconds.
void FeedSlowly(int fd, const std::string& bytes)
{
    const std::size_t part = bytes.size() / 8 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += part) {
        const std::size_t n = std::min(part, bytes.size() - at);
        if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
            return;
        }
        std::this_thread::sleep_for(200ms);
    }
}

// Progress goes to a terminal only, and never runs into the keys' lines
// when they go to the same terminal as they come.
TEST(DecodeProgramTest, ProgressIsShownOnATerminalOnlyAndNeverInALineOfKeys)
{
    // Two minutes (about 2 MB) fed in eight parts, each beginning with a
    // key, so that keys and progress come by turns.
    TempFolder folder;
    const fs::path file = folder / "keys.wav";
    const std::string keys = "147*2580";
    DtmfOptions options;
    options.sampleRate = 8000;
    std::vector<std::int16_t> samples(120 * 8000, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::vector<std::int16_t> key = GenerateDtmf(keys.substr(i, 1), options);
        std::copy(key.begin(), key.end(), samples.begin() + static_cast<std::ptrdiff_t>(i * 15 * 8000));
    }
    ASSERT_EQ(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples), "");
    const std::string bytes = ReadAll(file);

    ProgramInput onTerminal;
    onTerminal.errOnTerminal = true;
    onTerminal.outOnTerminal = true;
    onTerminal.feed = [&](int fd) { FeedSlowly(fd, bytes); };
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun shown = Decode({"--times", "-"}, onTerminal);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(shown.status, 0);
    // What the terminal shows on each line (it ends lines with CR LF):
    // what was written after the line's last carriage return.
    std::string heard;
    std::istringstream lines(shown.err);
    std::string line;
    while (std::getline(lines, line) && !lines.eof()) {
        ASSERT_FALSE(line.empty());
        line.pop_back();
        const std::string visible = line.substr(line.find_last_of('\r') + 1);
        ASSERT_TRUE(std::regex_match(visible, std::regex("[0-9]+\\.[0-9][0-9]\t."))) << "not a key's line: " << visible;
        heard += visible.back();
    }
    EXPECT_EQ(heard, keys);
    // "(standard input): 37%" lines, each written over the last from the
    // start of the line; at most four a second, and wiped at the end.
    const std::size_t updates = std::count(shown.err.begin(), shown.err.end(), '%');
    EXPECT_GE(updates, 2u) << shown.err;
    EXPECT_LE(static_cast<double>(updates), seconds * 4 + 1) << shown.err;
    EXPECT_NE(shown.err.find("\r(standard input): "), std::string::npos) << shown.err;
    // The terminal's last line shows nothing: the last key's line ended
    // it, or the progress written after that key was wiped (whether any
    // was written depends on how fast the last part was decoded). Each
    // carriage return writes over the line from its start.
    std::string lastLine;
    std::size_t column = 0;
    for (const char c : shown.err.substr(shown.err.find_last_of('\n') + 1)) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        lastLine.resize(std::max(lastLine.size(), column + 1), ' ');
        lastLine[column++] = c;
    }
    EXPECT_EQ(lastLine.find_first_not_of(' '), std::string::npos) << "the last line is not wiped: " << shown.err;

    // On a pipe the keys, 15 s apart, are a line each: a sequence each.
    ProgramInput onPipe;
    onPipe.feed = [&](int fd) { FeedSlowly(fd, bytes); };
    const ProgramRun hidden = Decode({"-"}, onPipe);
    EXPECT_EQ(hidden.status, 0);
    std::string sequences;
    for (const char key : keys) {
        sequences += std::string(1, key) + "\n";
    }
    EXPECT_EQ(hidden.out, sequences);
    EXPECT_EQ(hidden.err, "");
}

}  // namespace
}  // namespace tonehark::testing
