// The program's command line, run as a user runs it: what it needs (no
// display), its version and help, and the mistakes it refuses.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

TEST(DecodeProgramTest, NeedsNoDisplayAndNoWindowToolkitPlugin)
{
    TempFolder folder;
    const fs::path file = folder / "keys.wav";
    const Recording recording = WriteKeys(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, 15);
    ProgramInput input;
    // A window toolkit started here would find no platform and abort.
    input.env = {"QT_QPA_PLATFORM=no-such-platform"};
    input.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const ProgramRun run = Decode({file.string()}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, recording.keys + "\n");
    EXPECT_EQ(run.err, "");
}

// The window's toolkit would find no display here and abort.
ProgramInput NoDisplay()
{
    ProgramInput input;
    input.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return input;
}

TEST(DecodeProgramTest, VersionAndHelp)
{
    const ProgramRun version = RunProgram(TONEHARK_PROGRAM, {"--version"}, NoDisplay());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonehark ") + TONEHARK_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const ProgramRun help = RunProgram(TONEHARK_PROGRAM, {"--help"}, NoDisplay());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: tonehark [options] [FILE...]\n", 0), 0u) << help.out;
    // Every option on one line of its own, and nothing else in the list.
    const auto from = help.out.find("\nOptions:\n");
    ASSERT_NE(from, std::string::npos) << help.out;
    std::istringstream lines(help.out.substr(from + 10, help.out.find("\n\n", from) - from - 10));
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("  -", 0), 0u) << "not an option's line: " << line;
        listed.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"-d, --decode", "--channel <N>", "--stream <N>", "--redact <IN>",
                                                "-o, --out <OUT>", "--margin <MS>", "-l, --listen", "--device <NAME>",
                                                "--list-devices", "--times", "--json", "--clock", "--gap <SECONDS>",
                                                "--measure", "--profile <NAME>", "--explain", "--raw", "--rate <HZ>",
                                                "--encoding <ENC>", "--channels <N>", "-h, --help", "-v, --version"}));
    // The encodings, with the names that arecord and sox give them.
    for (const char* name : {"s16le (S16_LE, s16", "ulaw (MU_LAW", "alaw (A_LAW"}) {
        EXPECT_NE(help.out.find(name), std::string::npos) << name << " not in the help:\n" << help.out;
    }
    // The exit statuses, last, as the manual page has them.
    const auto statuses = help.out.find("\nExit status:\n");
    ASSERT_NE(statuses, std::string::npos) << help.out;
    // The standard profiles, as the build puts them beside the program.
    EXPECT_NE(help.out.find("Profiles of --profile (or a profile file of your own):\n  as-ca-s002, itu-q24.\n"),
              std::string::npos)
        << help.out;
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130, 143, 129\n"}) {
        EXPECT_NE(help.out.find(status, statuses), std::string::npos) << status << " not in the help:\n" << help.out;
    }
    std::istringstream helpLines(help.out);
    for (std::string line; std::getline(helpLines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// Without a display the window cannot open: the program says what to do in
// one line instead of the toolkit's abort.
TEST(DecodeProgramTest, TheWindowWithoutADisplaySaysWhatToDo)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-platform", "xcb"}}) {
        const ProgramRun run = RunProgram(TONEHARK_PROGRAM, args, NoDisplay());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tonehark: no display: use --decode or --listen, or set DISPLAY / WAYLAND_DISPLAY\n");
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string problem;
    // The window's toolkit, started first, may have warned about its setting.
    bool afterTheToolkit = false;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeUsageTest : public ::testing::TestWithParam<UsageCase> {};

// One line, status 2, and no display needed: the command line is read
// before any window code runs.
TEST_P(DecodeUsageTest, IsAnErrorWithStatusTwoOnOneLine)
{
    const ProgramRun run = RunProgram(TONEHARK_PROGRAM, GetParam().args, NoDisplay());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string report = "tonehark: " + GetParam().problem + " (see tonehark --help)\n";
    if (GetParam().afterTheToolkit) {
        ASSERT_GE(run.err.size(), report.size());
        EXPECT_EQ(run.err.substr(run.err.size() - report.size()), report);
    } else {
        EXPECT_EQ(run.err, report);
    }
}

const std::string RateRange = "--rate must be a whole number of Hz from 1000 to 1000000, not ";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, DecodeUsageTest,
    ::testing::Values(
        UsageCase{"FileWithoutDecode", {"keys.wav"}, "recordings are decoded only with --decode: keys.wav"},
        UsageCase{"DecodeWithoutFile", {"-d"}, "--decode needs at least one FILE (- for standard input)"},
        UsageCase{"TimesWithoutDecode", {"--times", "keys.wav"}, "--times works only with --decode or --listen"},
        UsageCase{"JsonAlone", {"--json"}, "--json works only with --decode, --listen or --redact"},
        UsageCase{"TimesAndJson", {"-d", "--times", "--json", "k.wav"},
                  "--times and --json cannot be given together: the JSON objects hold the times"},
        // The option as typed.
        UsageCase{"UnknownOption", {"--decode", "--fast", "keys.wav"}, "Unknown option '--fast'"},
        UsageCase{"UnknownOptionWithAValue", {"--decode", "--fast=2", "keys.wav"}, "Unknown option '--fast'"},
        // Once the toolkit's abort on a missing display.
        UsageCase{"UnknownOptionForTheWindow", {"--fast"}, "Unknown option '--fast'"},
        // A file whose name begins with a dash: how to name it.
        UsageCase{"FileNamedLikeAnOption", {"-d", "-x.wav"},
                  "Unknown option '-x.wav': for a file of that name, write ./-x.wav or -- -x.wav"},
        UsageCase{"FileNamedLikeOptionsThatAreKnown", {"-d", "-dl.wav"},
                  "Unknown option '-dl.wav': for a file of that name, write ./-dl.wav or -- -dl.wav"},
        UsageCase{"UnknownLetterAfterAKnownOne", {"-dq", "k.wav"}, "Unknown option '-dq'"},
        UsageCase{"ValueForAnOptionWithout", {"-d", "--times=2", "k.wav"}, "Unexpected value after '--times'"},
        UsageCase{"DecodeAndListen", {"-d", "-l", "k.wav"}, "--decode and --listen cannot be given together"},
        UsageCase{"ListenWithAFile", {"--listen", "k.wav"}, "--listen takes no FILE: k.wav"},
        UsageCase{"ListDevicesAndListen", {"--list-devices", "-l"}, "--listen and --list-devices cannot be given together"},
        UsageCase{"DeviceWithoutListen", {"--device", "x", "-d", "k.wav"}, "--device works only with --listen"},
        // Qt's window options are the window's; they once ran into the
        // parser as short options: "Unknown options: p, l, a, t, f, o, r, m".
        UsageCase{"WindowOptionWithDecode", {"-platform", "offscreen", "-d", "k.wav"},
                  "options of the window's toolkit do not work with --decode: -platform"},
        UsageCase{"WindowOptionsWithListen", {"--listen", "-display", ":0", "-reverse"},
                  "options of the window's toolkit do not work with --listen: -reverse, -display"},
        // Raw samples: every combination that cannot be read.
        UsageCase{"RawWithoutRate", {"-d", "--raw", "k.raw"}, "--raw needs --rate HZ: headerless samples do not tell their rate"},
        UsageCase{"RateZero", {"-d", "--raw", "--rate", "0", "k.raw"}, RateRange + "'0'"},
        UsageCase{"RateTooLow", {"-d", "--raw", "--rate", "999", "k.raw"}, RateRange + "'999'"},
        UsageCase{"RateAbsurd", {"-d", "--raw", "--rate", "99999999999", "k.raw"}, RateRange + "'99999999999'"},
        UsageCase{"RateNotANumber", {"-d", "--raw", "--rate", "8kHz", "k.raw"}, RateRange + "'8kHz'"},
        UsageCase{"UnknownEncoding", {"-d", "--raw", "--rate", "8000", "--encoding", "s12le", "k.raw"},
                  "unknown --encoding 's12le': s8, u8, s16le, s16be, s24le, s32le, f32le, f64le, ulaw, alaw are known"},
        UsageCase{"NoChannels", {"-d", "--raw", "--rate", "8000", "--channels", "0", "k.raw"},
                  "--channels must be a whole number from 1 to 1024, not '0'"},
        UsageCase{"TooManyChannels", {"-d", "--raw", "--rate", "8000", "--channels", "1025", "k.raw"},
                  "--channels must be a whole number from 1 to 1024, not '1025'"},
        UsageCase{"RateWithoutRaw", {"-d", "--rate", "8000", "k.raw"}, "--rate works only with --raw"},
        UsageCase{"EncodingWithoutRaw", {"-d", "--encoding", "u8", "k.raw"}, "--encoding works only with --raw"},
        UsageCase{"RawWithoutDecode", {"-l", "--raw", "--rate", "8000"}, "--raw works only with --decode or --redact"},
        // A video's streams, from 0.
        UsageCase{"StreamWithoutDecode", {"--redact", "a.mkv", "-o", "b.mkv", "--stream", "1"},
                  "--stream works only with --decode"},
        UsageCase{"StreamNotANumber", {"-d", "--stream", "one", "a.mkv"},
                  "--stream must be a whole number from 0 to 65535, not 'one'"},
        UsageCase{"StreamOfRawSamples", {"-d", "--raw", "--rate", "8000", "--stream", "0", "k.raw"},
                  "--stream works only without --raw: headerless samples are one stream"},
        // Redacting: one recording, its copy's name, a margin in milliseconds.
        UsageCase{"RedactWithoutOutput", {"--redact", "call.wav"},
                  "--redact needs -o OUT: where the copy goes (- for standard output)"},
        UsageCase{"RedactWithoutInput", {"--redact"}, "Missing value after '--redact'"},
        UsageCase{"RedactWithAFile", {"--redact", "call.wav", "-o", "clean.wav", "other.wav"},
                  "--redact takes no FILE: other.wav"},
        UsageCase{"RedactAndDecode", {"-d", "--redact", "call.wav", "-o", "clean.wav"},
                  "--decode and --redact cannot be given together"},
        UsageCase{"OutputWithoutRedact", {"-d", "-o", "clean.wav", "call.wav"}, "--out works only with --redact"},
        UsageCase{"MarginWithoutRedact", {"-d", "--margin", "20", "call.wav"}, "--margin works only with --redact"},
        UsageCase{"MarginTooLong", {"--redact", "call.wav", "-o", "clean.wav", "--margin", "1001"},
                  "--margin must be a whole number of milliseconds from 0 to 1000, not '1001'"},
        UsageCase{"JsonOnTheCopysOutput", {"--redact", "call.wav", "-o", "-", "--json"},
                  "--json cannot be given with -o -: standard output carries the copy"},
        UsageCase{"TimesWithRedact", {"--redact", "call.wav", "-o", "clean.wav", "--times"},
                  "--times works only with --decode or --listen"},
        UsageCase{"ChannelWithRedact", {"--redact", "call.wav", "-o", "clean.wav", "--channel", "1"},
                  "--channel works only with --decode"},
        UsageCase{"RateWithoutValue", {"-d", "--raw", "k.raw", "--rate"}, "Missing value after '--rate'"},
        // What the user typed is shown escaped.
        UsageCase{"NamesEscaped", {"esc\x1b[2J\xff.wav"}, R"(recordings are decoded only with --decode: esc\e[2J\xff.wav)"},
        UsageCase{"OptionEscaped", {"--decode", "--f\x1b]2;x\a", "keys.wav"}, R"(Unknown option '--f\e]2;x\a')"},
        UsageCase{"FileBesideTheToolkitsOptions", {"-platform", "offscreen", "keys.wav"},
                  "recordings are decoded only with --decode: keys.wav"},
        // An X11 option that the toolkit does not take on another platform
        // is left over for the window, which does not take it either.
        UsageCase{"X11OptionOnAnotherPlatform", {"-platform", "offscreen", "-title", "x"}, "Unknown option '-title'", true},
        // The line of keys and the time of day.
        UsageCase{"GapWithTimes", {"-d", "--times", "--gap", "2", "k.wav"},
                  "--gap does not go with --times: each key has a line of its own"},
        UsageCase{"GapWithJson", {"-l", "--json", "--gap", "2"}, "--gap does not go with --json: each key has a line of its own"},
        UsageCase{"GapNotSeconds", {"-d", "--gap", "2s", "k.wav"}, "--gap must be seconds from 0 to 86400 (0: no gap), not '2s'"},
        UsageCase{"GapNegative", {"-d", "--gap", "-1", "k.wav"}, "--gap must be seconds from 0 to 86400 (0: no gap), not '-1'"},
        UsageCase{"GapWithoutDecode", {"--gap", "2"}, "--gap works only with --decode or --listen"},
        UsageCase{"ClockWithoutTimes", {"-l", "--clock"}, "--clock works only with --times, --json or --measure: it tells the time of each key"},
        UsageCase{"ClockForTheList", {"--list-devices", "--clock"}, "--clock works only with --decode or --listen"},
        // The table of measures, the profile and the presses explained.
        UsageCase{"MeasureWithTimes", {"-d", "--measure", "--times", "k.wav"},
                  "--measure does not go with --times: the table holds the times"},
        UsageCase{"MeasureWithJson", {"-l", "--measure", "--json"},
                  "--measure does not go with --json: the JSON objects hold the measures"},
        UsageCase{"ExplainWithTimes", {"-d", "--explain", "--times", "k.wav"},
                  "--explain does not go with --times: it tells its presses in the table (--measure) or in JSON"},
        UsageCase{"GapWithMeasure", {"-d", "--measure", "--gap", "2", "k.wav"},
                  "--gap does not go with --measure: each key has a line of its own"},
        UsageCase{"GapWithExplain", {"-l", "--explain", "--gap", "2"},
                  "--gap does not go with --explain: each key has a line of its own"},
        UsageCase{"ProfileForTheList", {"--list-devices", "--profile", "itu-q24"},
                  "--profile works only with --decode or --listen"},
        UsageCase{"ProfileWithoutName", {"-d", "k.wav", "--profile"}, "Missing value after '--profile'"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
