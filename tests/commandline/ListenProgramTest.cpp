// The built program listening without a window (--listen) to the tests'
// virtual input, a private sound server: it lists the window's inputs,
// decodes a sequence played into one, ends with status 0 on SIGTERM, and
// with status 2 and the reason when the server is killed; and the inputs
// as users meet them (below).

#include "capture/alsa/AlsaWaveIn.h"
#include "commandline/DeviceNames.h"
#include "commandline/ListenCommand.h"
#include "tests/support/PrivateAlsaConfig.h"
#include "tests/support/RunProgram.h"
#include "tests/support/VirtualInput.h"
#include "tones/RawSamples.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

const std::string Program = TONEHARK_PROGRAM;


// The keys a run wrote, one a line with --times (the key ends the line)
// or all on one line without it.
std::string HeardKeys(const ProgramRun& run, bool times)
{
    if (!times) {
        std::string keys = run.out;
        keys.erase(std::remove(keys.begin(), keys.end(), '\n'), keys.end());
        return keys;
    }
    std::string keys;
    for (const std::string& line : SplitLines(run.out)) {
        keys += line.empty() ? '?' : line.back();
    }
    return keys;
}

// What a run heard after the probe's "D"s. A program may hear one more
// probe than had reached its output when the probing stopped, so the
// probes are counted from the output, not beforehand; the sequence played
// after them does not begin with a "D".
std::string AfterProbes(const std::string& heard)
{
    const std::size_t first = heard.find_first_not_of('D');
    return first == std::string::npos ? std::string() : heard.substr(first);
}

// Plays a "D" into the input until each program has written something for
// it: from then on they are capturing. Each try waits for its key to be
// played.
bool WaitUntilCapturing(VirtualInput& input, const std::vector<ProgramProcess*>& programs)
{
    const std::vector<std::int16_t> key = GenerateDtmf("D", DtmfOptions{});
    const auto wroteSomething = [](const ProgramRun& run) { return !run.out.empty(); };
    for (int tries = 0; tries < 30; ++tries) {
        input.play(key);
        if (!input.waitPlayed(5s)) {
            return false;
        }
        bool all = true;
        for (ProgramProcess* program : programs) {
            all = program->readUntil(wroteSomething, 300ms) && all;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST(ListenProgramTest, ListsTheWindowsInputsAndRefusesAnUnknownOneNamingThem)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    AlsaWaveIn api;
    DeviceNames window;
    std::ostringstream quiet;
    ErrorLines messages(quiet);
    ASSERT_TRUE(InitDevices(api, window, messages));
    std::vector<std::string> names;
    for (const DeviceNames::Entry& entry : window.entries) {
        names.push_back(entry.name);
    }
    ASSERT_NE(std::find(names.begin(), names.end(), input.deviceName()), names.end());

    const ProgramRun listed = RunProgram(Program, {"--list-devices"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(SplitLines(listed.out), names);

    const ProgramRun unknown = RunProgram(Program, {"--listen", "--device", "No such input"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(SplitLines(unknown.err).size(), 1u) << unknown.err;
    EXPECT_EQ(unknown.err.rfind("tonehark: no input is called 'No such input'; the inputs are 'Default input'", 0), 0u)
        << unknown.err;
    EXPECT_NE(unknown.err.find("'" + input.deviceName() + "'"), std::string::npos) << unknown.err;
}

// "2025-03-14T15:09:26.535+01:00" as a point in time.
std::optional<std::chrono::system_clock::time_point> ParsedClock(const std::string& text)
{
    std::tm fields{};
    int milliseconds = 0;
    int offsetHours = 0;
    int offsetMinutes = 0;
    char sign = 0;
    if (text.size() != 29 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &milliseconds, &sign,
                    &offsetHours, &offsetMinutes) != 10 ||
        (sign != '+' && sign != '-')) {
        return std::nullopt;
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    const int offset = (sign == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
    return std::chrono::system_clock::from_time_t(timegm(&fields)) + std::chrono::milliseconds(milliseconds) -
           std::chrono::minutes(offset);
}

// Two programs listen to the one input: one to it by name with times, the
// other to the window's first entry (the system's default input, which
// leads to the private server here). SIGTERM ends the first with status 0
// and all its keys written; killing the server ends the second with status
// 2, the reason, and its line of keys finished.
TEST(ListenProgramTest, DecodesAPlayedSequenceAndEndsOnSigtermOrWhenTheServerIsKilled)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    ProgramProcess named(Program, {"--listen", "--device", input.deviceName(), "--times"});
    ProgramProcess byDefault(Program, {"--listen"});
    ASSERT_EQ(named.error(), "");
    ASSERT_EQ(byDefault.error(), "");
    ASSERT_TRUE(WaitUntilCapturing(input, {&named, &byDefault})) << named.run().err << byDefault.run().err;

    const std::string keys = ShuffledKeys(9);
    ASSERT_NE(keys.front(), 'D');
    input.play(GenerateDtmf(keys, DtmfOptions{}));
    EXPECT_TRUE(named.readUntil(
        [&](const ProgramRun& run) { return AfterProbes(HeardKeys(run, true)).size() >= keys.size(); }, 20s))
        << named.run().out;
    EXPECT_TRUE(byDefault.readUntil(
        [&](const ProgramRun& run) { return AfterProbes(HeardKeys(run, false)).size() >= keys.size(); }, 5s))
        << byDefault.run().out;

    named.signal(SIGTERM);
    const ProgramRun run = named.finish(10s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string heard = HeardKeys(run, true);
    EXPECT_EQ(AfterProbes(heard), keys) << run.out;
    // Seconds since the capture began, a tab, the key; rising line by line.
    // A probe that was sounding as the capture began is heard from its
    // first sample, at 0.00.
    double last = -1;
    for (const std::string& line : SplitLines(run.out)) {
        ASSERT_NE(line.find('\t'), std::string::npos) << line;
        const double seconds = std::stod(line);
        EXPECT_GT(seconds, last) << line;
        last = seconds;
    }

    input.killServer();
    const ProgramRun killed = byDefault.finish(15s);
    EXPECT_EQ(killed.status, 2);
    EXPECT_EQ(SplitLines(killed.err).size(), 1u) << killed.err;
    EXPECT_EQ(killed.err.rfind("tonehark: Audio input stopped: ", 0), 0u) << killed.err;
    // A line per sequence (the probes may have been one of their own), the
    // last finished when the input stopped; the keys played are one.
    const std::vector<std::string> sequences = SplitLines(killed.out);
    ASSERT_FALSE(sequences.empty()) << killed.out;
    EXPECT_EQ(killed.out.back(), '\n');
    EXPECT_EQ(AfterProbes(sequences.back()), keys) << killed.out;
    EXPECT_EQ(AfterProbes(HeardKeys(killed, false)), keys) << killed.out;
}

// With --clock, each key's line has the time of day at which it was heard:
// in the order heard, between the start of the capture and the moment the
// test read it.
TEST(ListenProgramTest, TheClockTellsTheTimeOfDayOfEachKey)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    ProgramProcess clocked(Program, {"--listen", "--device", input.deviceName(), "--times", "--clock"});
    ASSERT_EQ(clocked.error(), "");
    ASSERT_TRUE(WaitUntilCapturing(input, {&clocked})) << clocked.run().err;
    const auto capturing = std::chrono::system_clock::now();
    const std::string keys = ShuffledKeys(4);
    ASSERT_NE(keys.front(), 'D');
    input.play(GenerateDtmf(keys, DtmfOptions{}));
    EXPECT_TRUE(clocked.readUntil(
        [&](const ProgramRun& run) { return AfterProbes(HeardKeys(run, true)).size() >= keys.size(); }, 20s))
        << clocked.run().out;
    const auto heardAll = std::chrono::system_clock::now();
    clocked.signal(SIGTERM);
    const ProgramRun run = clocked.finish(10s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = SplitLines(run.out);
    EXPECT_EQ(AfterProbes(HeardKeys(run, true)), keys) << run.out;
    ASSERT_GE(lines.size(), keys.size());
    std::chrono::system_clock::time_point previous = capturing;
    for (std::size_t i = lines.size() - keys.size(); i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto when = ParsedClock(line.substr(0, line.find('\t')));
        ASSERT_TRUE(when.has_value()) << line;
        EXPECT_GE(*when, previous) << line;
        EXPECT_LE(*when, heardAll) << line;
        previous = *when;
    }
}

// The inputs as users meet them, on the tests' own ALSA configuration and
// sound server: two inputs of one make listed apart, the list read afresh by
// every --list-devices, an input picked by its ALSA name, and a sound server
// that does not answer said to be so.

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An input of the private configuration that plays `keys` once, then
// silence, under the description given.
std::string KeyInput(const PrivateAlsaConfig& alsa, const std::string& pcm, const std::string& description,
                     const std::string& keys)
{
    const std::string file = alsa.dir() + "/" + pcm + ".raw";
    std::ofstream out(file, std::ios::binary);
    WriteRawSamples(out, GenerateDtmf(keys, DtmfOptions{}));
    return "pcm." + pcm + " { type file slave.pcm null file \"/dev/null\" infile \"" + file +
           "\" format raw hint { show on description \"" + description + "\" } }\n";
}

// Two inputs of one make, as two USB sound cards of one model are, and a
// default input that gives silence.
class TwoOfOneMake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(alsa.dir().empty());
        alsa.use("pcm.!default { type null }\n" + KeyInput(alsa, "usb_a", "USB Audio Device", "1") +
                 KeyInput(alsa, "usb_b", "USB Audio Device", "59"));
    }

    PrivateAlsaConfig alsa;
};

TEST_F(TwoOfOneMake, AreListedApartAndTheListIsReadAfresh)
{
    const ProgramRun listed = RunProgram(Program, {"--list-devices"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    const std::vector<std::string> names = SplitLines(listed.out);
    EXPECT_EQ(names.front(), "Default input");
    EXPECT_TRUE(Has(names, "USB Audio Device (usb_a)")) << listed.out;
    EXPECT_TRUE(Has(names, "USB Audio Device (usb_b)")) << listed.out;
    EXPECT_FALSE(Has(names, "USB Audio Device")) << listed.out;

    // A third comes (its configuration is added, as a card is plugged in):
    // the next list has it.
    PrivateAlsaConfig more;
    ASSERT_FALSE(more.dir().empty());
    more.use(KeyInput(more, "usb_c", "USB Audio Device", "2"));
    const ProgramRun again = RunProgram(Program, {"--list-devices"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(Has(SplitLines(again.out), "USB Audio Device (usb_c)")) << again.out;
    EXPECT_EQ(SplitLines(again.out).size(), names.size() + 1);
}

struct NameCase {
    const char* what;
    std::string device;
    std::string keys;  // heard from it; empty: refused
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.what;
}

class ListenByName : public TwoOfOneMake, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ListenByName, CapturesFromTheInputNamed)
{
    const NameCase& c = GetParam();
    if (c.keys.empty()) {
        const ProgramRun refused = RunProgram(Program, {"--listen", "--device", c.device});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(SplitLines(refused.err).size(), 1u) << refused.err;
        EXPECT_EQ(refused.err.rfind("tonehark: no input is called '" + c.device + "'; the inputs are 'Default input'", 0),
                  0u)
            << refused.err;
        EXPECT_NE(refused.err.find("'USB Audio Device (usb_b)'"), std::string::npos) << refused.err;
        return;
    }
    ProgramProcess listening(Program, {"--listen", "--device", c.device});
    ASSERT_EQ(listening.error(), "");
    EXPECT_TRUE(listening.readUntil([&](const ProgramRun& run) { return run.out.size() >= c.keys.size(); }, 10s))
        << listening.run().err;
    listening.signal(SIGTERM);
    const ProgramRun run = listening.finish(10s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.keys + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ListenByName,
    ::testing::Values(NameCase{"AsListed", "USB Audio Device (usb_b)", "59"},
                      NameCase{"TheOtherAsListed", "USB Audio Device (usb_a)", "1"},
                      NameCase{"ByItsAlsaName", "usb_b", "59"},
                      NameCase{"ACardThatIsNotThere", "hw:7,0", ""},
                      NameCase{"ANameAlsaDoesNotKnow", "no_such_input", ""}),
    [](const auto& info) { return std::string(info.param.what); });

// An input that ALSA knows by name but that the list does not show (here,
// as it has no description, and the list is empty): --device finds it, and
// what the empty list would say is not said.
TEST(ListenProgramTest, AnInputByItsAlsaNameWhenTheListIsEmpty)
{
    PrivateAlsaConfig alsa;
    ASSERT_FALSE(alsa.dir().empty());
    const std::string file = alsa.dir() + "/keys.raw";
    {
        std::ofstream out(file, std::ios::binary);
        WriteRawSamples(out, GenerateDtmf("73", DtmfOptions{}));
    }
    alsa.use("pcm.!default { type hw card 99 }\n"
             "pcm.unlisted_keys { type file slave.pcm null file \"/dev/null\" infile \"" + file + "\" format raw }\n");
    const ProgramRun listed = RunProgram(Program, {"--list-devices"});
    EXPECT_NE(listed.status, 0) << listed.out;
    ProgramProcess listening(Program, {"--listen", "--device", "unlisted_keys"});
    ASSERT_EQ(listening.error(), "");
    EXPECT_TRUE(listening.readUntil([&](const ProgramRun& run) { return run.out.size() >= 2; }, 10s))
        << listening.run().err;
    listening.signal(SIGTERM);
    const ProgramRun run = listening.finish(10s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "73\n");
}

struct SilentCase {
    const char* what;
    std::vector<std::string> args;
    int status;
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.what;
}

class ServerThatDoesNotAnswer : public ::testing::TestWithParam<SilentCase> {};

// The private sound server is stopped (SIGSTOP): every input goes through it.
TEST_P(ServerThatDoesNotAnswer, IsSaidSoInOneLineWithinTheProbesDeadline)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();
    input.pauseServer();
    const auto started = std::chrono::steady_clock::now();
    ProgramInput limit;
    limit.timeout = 20s;
    const ProgramRun run = RunProgram(Program, GetParam().args, limit);
    const auto took = std::chrono::steady_clock::now() - started;
    input.resumeServer();

    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tonehark: The sound server does not answer!\n");
    // One deadline for all the probes, and the program's start and end.
    EXPECT_LT(took, 4s);
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerThatDoesNotAnswer,
                         ::testing::Values(SilentCase{"ListDevices", {"--list-devices"}, 1},
                                           SilentCase{"Listen", {"--listen"}, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
