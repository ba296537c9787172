// The decode mode on a live stream, as a receiver's demodulator feeds it
// through a pipe: keys come out as they are heard, while the writer still
// holds the pipe open, and SIGINT, SIGTERM or SIGHUP end the run with every
// key heard so far written and the line finished.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

const std::string ProgramPath = TONEHARK_PROGRAM;
constexpr int Rate = 8000;

// The keys, and then 0.3 s of silence, in which the last of them is judged.
std::vector<std::int16_t> KeyTones(const std::string& keys)
{
    DtmfOptions options;
    options.sampleRate = Rate;
    std::vector<std::int16_t> samples = GenerateDtmf(keys, options);
    samples.resize(samples.size() + 3 * Rate / 10, 0);
    return samples;
}

std::string RawBytes(const std::vector<std::int16_t>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(std::int16_t));
}

std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Bytes the program has not read yet of what was written to its input.
int Unread(int input)
{
    int bytes = 0;
    return ioctl(input, FIONREAD, &bytes) == 0 ? bytes : -1;
}

struct StreamCase {
    const char* name;
    std::vector<std::string> args;
    // The bytes of the sixteen keys in this form.
    std::string (*bytes)(const std::vector<std::int16_t>& samples);
    // Whether the output for `keys` has all come.
    bool (*allOut)(const std::string& out, const std::string& keys);
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class LiveStreamTest : public ::testing::TestWithParam<StreamCase> {};

// The WAV's header names its length, as a writer that knows it writes it:
// that must not make the program wait for the data before it begins.
TEST_P(LiveStreamTest, KeysComeOutWhileTheWriterStillHoldsThePipe)
{
    const StreamCase& c = GetParam();
    const std::string keys = ShuffledKeys(7);
    std::vector<std::string> args{"--decode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-");
    ProgramProcess program(ProgramPath, args);
    ASSERT_EQ(program.error(), "");
    ASSERT_TRUE(program.write(c.bytes(KeyTones(keys))));
    const bool allOut = program.readUntil([&](const ProgramRun& run) { return c.allOut(run.out, keys); }, 20s);
    EXPECT_TRUE(allOut) << "before the pipe was closed: " << program.run().out;
    program.closeInput();
    const ProgramRun run = program.finish(20s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(c.allOut(run.out, keys)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LiveStreamTest,
    ::testing::Values(
        StreamCase{"WavWithTimes", {"--times"}, [](const auto& s) { return CraftWav(Rate, s); },
                   [](const std::string& out, const std::string& keys) { return Lines(out) == keys.size(); }},
        // Each key is written as it comes, before the line is finished.
        StreamCase{"WavKeysOnOneLine", {}, [](const auto& s) { return CraftWav(Rate, s); },
                   [](const std::string& out, const std::string& keys) { return out.rfind(keys, 0) == 0; }},
        // The recording's summary follows its keys once the stream has ended.
        StreamCase{"RawAsJson", {"--json", "--raw", "--rate", "8000"}, [](const auto& s) { return RawBytes(s); },
                   [](const std::string& out, const std::string& keys) {
                       std::size_t keyLines = 0;
                       for (std::size_t at = out.find("\"key\":"); at != std::string::npos; at = out.find("\"key\":", at + 1)) {
                           ++keyLines;
                       }
                       return keyLines == keys.size();
                   }}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// A WAV as a live recorder writes it to a pipe: it cannot know the length,
// and writes the largest it can say.
std::string LiveWav(const std::vector<std::int16_t>& samples)
{
    std::string bytes = CraftWav(Rate, samples);
    const std::uint32_t unknown = 0xFFFFFFFF;
    std::memcpy(&bytes[4], &unknown, 4);   // RIFF length
    std::memcpy(&bytes[40], &unknown, 4);  // data length
    return bytes;
}

// "147" and then a "*" that still sounds when the stream stalls.
std::vector<std::int16_t> KeysThenAHeldKey()
{
    std::vector<std::int16_t> samples = KeyTones("147");
    const auto [low, high] = KeyFrequencies('*');
    const std::vector<std::int16_t> held = GenerateChord({low, high}, -12, 400, 3, Rate);
    samples.insert(samples.end(), held.begin(), held.end());
    return samples;
}

// Whether the process `pid` has the file at `path` open, within `timeout`.
bool HasOpen(pid_t pid, const std::string& path, std::chrono::milliseconds timeout)
{
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            if (fs::read_symlink(entry.path(), error) == path) {
                return true;
            }
        }
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

struct SignalCase {
    const char* name;
    int signal;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, EndsTheRunWithEveryKeyHeardWrittenAndTheLineFinished)
{
    ProgramProcess program(ProgramPath, {"--decode", "-"});
    ASSERT_EQ(program.error(), "");
    ASSERT_TRUE(program.write(LiveWav(KeysThenAHeldKey())));
    ASSERT_TRUE(program.readUntil([](const ProgramRun& run) { return run.out == "147*"; }, 20s)) << program.run().out;
    program.signal(GetParam().signal);  // the pipe is still open: the program waits for more
    const ProgramRun run = program.finish(10s);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "147*\n");
    EXPECT_EQ(run.err, "");
}

// A key's object is written at its end; one that still sounds when the run
// is ended gets the end of what was read.
TEST_P(SignalTest, EndsAJsonRunWithTheKeyThatStillSounds)
{
    ProgramProcess program(ProgramPath, {"--decode", "--json", "-"});
    ASSERT_EQ(program.error(), "");
    const std::vector<std::int16_t> samples = KeysThenAHeldKey();
    ASSERT_TRUE(program.write(LiveWav(samples)));
    const int input = program.takeInput();
    // Once the program has read all that was written, it decodes all of it
    // whenever the signal comes (the held key may be told before, as the
    // stream has stalled).
    ASSERT_TRUE(program.readUntil(
        [&](const ProgramRun& run) { return Lines(run.out) >= 3 && Unread(input) == 0; }, 20s))
        << program.run().out;
    program.signal(GetParam().signal);
    const ProgramRun run = program.finish(10s);
    close(input);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err, "");
    const auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 5u) << run.out;
    EXPECT_EQ(objects[3]["key"].toString(), "*");
    EXPECT_EQ(objects[4]["status"].toString(), "stopped");
    EXPECT_EQ(objects[4]["keys"].toInt(), 4);
    const double start = objects[3]["start"].toDouble();
    const double end = objects[3]["end"].toDouble();
    const double fed = static_cast<double>(samples.size()) / Rate;
    EXPECT_GT(start, 0.7);
    // The end of what was read, less the few milliseconds that the rate's
    // conversion still held.
    EXPECT_LE(end, fed);
    EXPECT_GT(end, fed - 0.01);
}

// A named pipe that no one writes to yet: the program waits for a writer,
// and a signal ends the wait.
TEST_P(SignalTest, EndsTheWaitForANamedPipeThatNoOneWritesTo)
{
    TempFolder folder;
    const std::string fifo = (folder / "live").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramProcess program(ProgramPath, {"--decode", fifo});
    ASSERT_EQ(program.error(), "");
    ASSERT_TRUE(HasOpen(program.pid(), fifo, 10s)) << "the program did not open the pipe";
    program.signal(GetParam().signal);
    const ProgramRun run = program.finish(10s);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// A stream that stops delivering and stays open, as a receiver's demodulator
// with its squelch closed: the keys heard so far come out without waiting
// for more, the last one too, whose tone sounds to the last sample written.
struct StallCase {
    const char* name;
    std::vector<std::string> args;
    std::string (*bytes)(const std::vector<std::int16_t>& samples, int rate);
    int rate;
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class StalledStreamTest : public ::testing::TestWithParam<StallCase> {};

// The keys, the last tone ending with the last sample.
std::vector<std::int16_t> KeysToTheEnd(const std::string& keys, int rate)
{
    DtmfOptions options;
    options.sampleRate = rate;
    std::vector<std::int16_t> samples = GenerateDtmf(keys, options);
    samples.resize(samples.size() - static_cast<std::size_t>(options.offMs * rate / 1000));
    return samples;
}

// Ogg/Vorbis as sox encodes it.
std::string OggBytes(const std::vector<std::int16_t>& samples, int rate)
{
    const ProgramRun run = RunProgram("/usr/bin/sox", {"-q", "-t", "raw", "-r", std::to_string(rate), "-e", "signed", "-b",
                                                       "16", "-c", "1", "-L", "-", "-t", "ogg", "-"},
                                      StandardInput(RawBytes(samples)));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

TEST_P(StalledStreamTest, TheLastKeyComesOutWhileThePipeStaysOpen)
{
    const StallCase& c = GetParam();
    const std::string keys = "1470";
    for (const char* form : {"--times", "--json"}) {
        std::vector<std::string> args{"--decode", form};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("-");
        ProgramProcess program(ProgramPath, args);
        ASSERT_EQ(program.error(), "");
        const std::vector<std::int16_t> samples = KeysToTheEnd(keys, c.rate);
        const std::string bytes = c.bytes(samples, c.rate);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(program.write(bytes));
        // The keys before the last come out as the samples are analysed
        // (however long the program takes to start); from then on the
        // program has all the samples it will get for a while.
        const bool othersOut =
            program.readUntil([&](const ProgramRun& run) { return Lines(run.out) >= keys.size() - 1; }, 10s);
        EXPECT_TRUE(othersOut) << form << ": " << program.run().out;
        const auto analysed = std::chrono::steady_clock::now();
        // A line for each key, the last (a key object) once its end is known.
        const bool allOut =
            program.readUntil([&](const ProgramRun& run) { return Lines(run.out) == keys.size(); }, 3s);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - analysed);
        EXPECT_TRUE(allOut) << form << ": " << program.run().out;
        // Within 0.3 s of the end of its tone (here: of the samples before
        // it), give or take a busy machine's scheduling; long before the
        // pipe closes.
        EXPECT_LT(waited, 1s) << form;
        RecordProperty(std::string("latency_ms") + (form[2] == 't' ? "_times" : "_json"), static_cast<int>(waited.count()));
        program.closeInput();
        const ProgramRun run = program.finish(10s);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string heard;
        if (form == std::string("--json")) {
            const auto objects = JsonLines(run.out);
            for (const auto& object : objects) heard += object["key"].toString().toStdString();
            // The last tone's end as it was, what the rate's conversion
            // still held when the stream paused included.
            ASSERT_GE(objects.size(), keys.size());
            EXPECT_NEAR(objects[keys.size() - 1]["end"].toDouble(), static_cast<double>(samples.size()) / c.rate, 0.002);
        } else {
            for (std::size_t at = run.out.find('\t'); at != std::string::npos; at = run.out.find('\t', at + 1)) {
                heard += run.out[at + 1];
            }
        }
        EXPECT_EQ(heard, keys) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, StalledStreamTest,
                         ::testing::Values(StallCase{"Raw", {"--raw", "--rate", "8000"},
                                                     [](const auto& s, int) { return RawBytes(s); }, 8000},
                                           StallCase{"Raw16kHz", {"--raw", "--rate", "16000"},
                                                     [](const auto& s, int) { return RawBytes(s); }, 16000},
                                           StallCase{"LiveWav", {}, [](const auto& s, int) { return LiveWav(s); }, Rate},
                                           StallCase{"Ogg", {}, OggBytes, Rate}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, 130}, SignalCase{"Terminate", SIGTERM, 143},
                                           // the terminal closed, an SSH session dropped
                                           SignalCase{"HangUp", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
