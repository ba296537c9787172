// What the command line asks for, read before any window code exists.

#include "commandline/CommandLine.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <utility>

namespace tonehark::testing {
namespace {

struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    CommandLine expected;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

CommandLine Expect(RunMode mode, std::vector<std::string> files = {})
{
    CommandLine command;
    command.mode = mode;
    command.files = std::move(files);
    return command;
}

CommandLine With(CommandLine command, void (*change)(CommandLine&))
{
    change(command);
    return command;
}

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, IsReadAsMeant)
{
    const CommandLine got = ParseCommandLine(GetParam().args);
    const CommandLine& expected = GetParam().expected;
    EXPECT_EQ(got.problem, "");
    EXPECT_EQ(got.mode, expected.mode);
    EXPECT_EQ(got.files, expected.files);
    EXPECT_EQ(got.times, expected.times);
    EXPECT_EQ(got.json, expected.json);
    EXPECT_EQ(got.raw, expected.raw);
    EXPECT_EQ(got.device, expected.device);
    EXPECT_EQ(got.stream, expected.stream);
    EXPECT_EQ(got.redacted, expected.redacted);
    EXPECT_EQ(got.output, expected.output);
    EXPECT_EQ(got.marginMs, expected.marginMs);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Expect(RunMode::Window)},
        // Qt's window options, with one dash or two, and with = where Qt takes it.
        ParseCase{"WindowOptions",
                  {"-platform", "offscreen", "--style", "fusion", "-stylesheet=a.qss", "-reverse", "-display", ":1",
                   "-geometry", "640x480"},
                  Expect(RunMode::Window)},
        ParseCase{"DecodeWithTimes", {"-d", "--times", "a.wav", "-"}, With(Expect(RunMode::Decode, {"a.wav", "-"}), [](CommandLine& c) { c.times = true; })},
        // After "--" a name that looks like an option is a name; bytes stay as given.
        ParseCase{"NamesAsGiven", {"--decode", "x\xff\x1b.wav", "--", "-platform"}, Expect(RunMode::Decode, {"x\xff\x1b.wav", "-platform"})},
        ParseCase{"RawWithDefaults", {"-d", "--raw", "--rate", "8000", "-"},
                  With(Expect(RunMode::Decode, {"-"}),
                       [](CommandLine& c) { c.raw = RawFormat{8000, 1, SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE}; })},
        ParseCase{"RawWithAll", {"-d", "--json", "--raw", "--rate=1000000", "--encoding", "ulaw", "--channels", "1024", "f"},
                  With(Expect(RunMode::Decode, {"f"}),
                       [](CommandLine& c) {
                           c.json = true;
                           c.raw = RawFormat{1000000, 1024, SF_FORMAT_ULAW};
                       })},
        ParseCase{"DecodeAStream", {"-d", "--stream", "2", "film.mkv"},
                  With(Expect(RunMode::Decode, {"film.mkv"}), [](CommandLine& c) { c.stream = 2; })},
        ParseCase{"Redact", {"--redact", "call.wav", "-o", "clean.wav"},
                  With(Expect(RunMode::Redact),
                       [](CommandLine& c) {
                           c.redacted = "call.wav";
                           c.output = "clean.wav";
                       })},
        ParseCase{"RedactRawPipeWithAMargin", {"--redact=-", "--out", "-", "--margin", "0", "--raw", "--rate", "8000"},
                  With(Expect(RunMode::Redact),
                       [](CommandLine& c) {
                           c.redacted = "-";
                           c.output = "-";
                           c.marginMs = 0;
                           c.raw = RawFormat{8000, 1, SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE};
                       })},
        ParseCase{"RedactWithJson", {"--redact", "a b.wav", "-o", "c.wav", "--json", "--margin=50"},
                  With(Expect(RunMode::Redact),
                       [](CommandLine& c) {
                           c.redacted = "a b.wav";
                           c.output = "c.wav";
                           c.json = true;
                           c.marginMs = 50;
                       })},
        ParseCase{"Listen", {"-l"}, Expect(RunMode::Listen)},
        ParseCase{"ListenToADevice", {"--listen", "--json", "--device", "card: pcm"},
                  With(Expect(RunMode::Listen),
                       [](CommandLine& c) {
                           c.json = true;
                           c.device = "card: pcm";
                       })},
        ParseCase{"ListDevices", {"--list-devices"}, Expect(RunMode::ListDevices)},
        ParseCase{"HelpBeforeAll", {"-d", "--help", "-platform", "x"}, Expect(RunMode::Help)},
        ParseCase{"Version", {"-v"}, Expect(RunMode::Version)}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The encodings of headerless samples by the names that the tools writing
// them use: arecord's -f, sox's file types and its -e words, in any case.
TEST(CommandLineEncodings, TakeTheNamesOfTheToolsThatWriteTheSamples)
{
    const std::pair<const char*, int> names[] = {
        {"S16_LE", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE}, {"s16", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
        {"S16LE", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE}, {"s12le", 0},
        {"s16_be", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},   {"U8", SF_FORMAT_PCM_U8},
        {"MU_LAW", SF_FORMAT_ULAW},                      {"mu-law", SF_FORMAT_ULAW},
        {"ul", SF_FORMAT_ULAW},                          {"A_LAW", SF_FORMAT_ALAW},
        {"S24_3LE", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
        // 24 bits in 4 bytes: not the packed layout that s24le reads.
        {"S24_LE", 0},
        {"FLOAT_LE", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE}, {"f64", SF_FORMAT_DOUBLE | SF_ENDIAN_LITTLE},
    };
    for (const auto& [name, encoding] : names) {
        const CommandLine got = ParseCommandLine({"-d", "--raw", "--rate", "8000", "--encoding", name, "-"});
        if (encoding == 0) {
            EXPECT_NE(got.problem, "") << name;
        } else {
            EXPECT_EQ(got.problem, "") << name;
            ASSERT_TRUE(got.raw) << name;
            EXPECT_EQ(got.raw->encoding, encoding) << name;
        }
    }
}

}  // namespace
}  // namespace tonehark::testing
