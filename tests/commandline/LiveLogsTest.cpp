// The command line as live logs and scripts use it: one table of command
// lines, each with what it writes and its status (a line per key sequence,
// the time of day, the channel, one line per input, options as typed, an
// input or a display that does not open, a full disk, an empty standard
// input, the statuses in the help); and a stream that stays open, whose
// sequences come out a line each while it is still open, with the time of
// day at which each key was heard.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::logs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int Rate = 8000;

std::vector<std::int16_t> Keys(const std::string& keys)
{
    DtmfOptions options;
    options.sampleRate = Rate;
    return GenerateDtmf(keys, options);
}

std::vector<std::int16_t> Silence(double seconds)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * Rate), 0);
}

std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts)
{
    std::vector<std::int16_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string RawBytes(const std::vector<std::int16_t>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(std::int16_t));
}

// "12", four seconds without a key, "34": two sequences at any gap under
// four seconds.
std::vector<std::int16_t> TwoSequences()
{
    return Joined({Keys("12"), Silence(4), Keys("34"), Silence(0.5)});
}

// A display number that no X server serves: neither its socket file nor
// its abstract socket is there. (The tests' own X servers take the lowest
// free numbers.)
int FreeDisplay(int from)
{
    for (int number = from;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string listening = ReadAll("/proc/net/unix");
        if (!fs::exists(socket) && listening.find(" @" + socket + "\n") == std::string::npos) {
            return number;
        }
    }
}

// A socket that takes connections and never answers them: an X server that
// hangs, on the abstract address of the first display number from `from` on
// that is free (tests that run at once each take one of their own).
class SilentServer {
public:
    explicit SilentServer(int from)
    {
        for (Display = from; Display < from + 100 && !Listening; ++Display) {
            if (Fd >= 0) ::close(Fd);
            listen("/tmp/.X11-unix/X" + std::to_string(Display));
        }
        --Display;
    }
    ~SilentServer()
    {
        if (Fd >= 0) ::close(Fd);
    }
    bool listening() const { return Listening; }
    int display() const { return Display; }

private:
    void listen(const std::string& address)
    {
        Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path + 1, address.data(), address.size());  // abstract: a NUL first
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
        Listening = Fd >= 0 && ::bind(Fd, reinterpret_cast<const sockaddr*>(&name), length) == 0 && ::listen(Fd, 8) == 0;
    }

    int Fd = -1;
    bool Listening = false;
    int Display = 0;
};

// The recordings and settings the rows use, made once in a folder.
struct Fixtures {
    Fixtures()
    {
        EXPECT_EQ(WriteSound(folder / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 1,
                             Joined({Keys("123"), Silence(0.3)})),
                  "");
        WriteAll(folder / "junk.wav", "Call back on Monday about the 3 o'clock meeting.\n");
        // A WAV whose data ends before the length its header gives, after
        // two keys.
        std::string cut = CraftWav(Rate, Joined({Keys("45"), Silence(0.3)}));
        const std::uint32_t claimed = static_cast<std::uint32_t>(cut.size() - 44) * 2;
        std::memcpy(&cut[40], &claimed, 4);
        WriteAll(folder / "cut.wav", cut);
        EXPECT_EQ(WriteSound(folder / "quiet.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 1, Silence(1)), "");
        // A call recorder's stereo: the keys on the caller's channel.
        const std::vector<std::int16_t> keys = Joined({Keys("78"), Silence(0.3)});
        EXPECT_EQ(WriteSound(folder / "stereo-call.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2,
                             Interleave(Silence(static_cast<double>(keys.size()) / Rate), keys)),
                  "");
        WriteAll(folder / "two.raw", RawBytes(TwoSequences()));
        // The default input of ALSA's configuration is a file that is gone.
        WriteAll(folder / "asound.conf", "pcm.!default { type file slave.pcm null file \"/dev/null\" infile \"" +
                                             (folder / "gone.raw").string() + "\" format raw }\n");
        alsa = std::string(snd_config_topdir()) + "/alsa.conf:" + (folder / "asound.conf").string();
    }

    TempFolder folder;
    std::string alsa;  // ALSA_CONFIG_PATH with the configuration above
    int display = FreeDisplay(55);
};

struct Row {
    const char* name;
    std::vector<std::string> args;
    // Standard input: a pipe carrying these bytes (or `inPath`).
    std::string in;
    std::string inPath;
    std::string outPath;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    // What the program writes, and its status. In `out`, `err`, `args`,
    // `inPath` and `env`: {dir} is the fixtures' folder, {alsa} their ALSA
    // configuration path, {display} an X display that no server serves,
    // {hung} one whose server takes the connection and never answers; in
    // `out` and `err`, {time} is a local ISO 8601 time with milliseconds
    // and the offset from UTC, {n} a number, {s} a number that may be
    // negative, {any} the rest of a line, {all} anything.
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

std::string Replaced(std::string text, const Fixtures& f, int hung = 0)
{
    const std::pair<std::string, std::string> names[] = {
        {"{dir}", f.folder.path().string()},
        {"{alsa}", f.alsa},
        {"{display}", ":" + std::to_string(f.display)},
        {"{hung}", ":" + std::to_string(hung)},
    };
    for (const auto& [name, value] : names) {
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

// The expected text as a pattern: literal but for its tokens.
std::regex Pattern(const std::string& expected)
{
    static const std::pair<std::string, std::string> tokens[] = {
        {"{time}", R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)"},
        {"{n}", R"(\d+(\.\d+)?)"},
        {"{s}", R"(-?\d+(\.\d+)?)"},
        {"{any}", R"([^\n]*)"},
        {"{all}", R"([\s\S]*)"},
    };
    std::string pattern;
    for (std::size_t at = 0; at < expected.size();) {
        bool token = false;
        for (const auto& [name, regex] : tokens) {
            if (expected.compare(at, name.size(), name) == 0) {
                pattern += regex;
                at += name.size();
                token = true;
                break;
            }
        }
        if (!token) {
            const char c = expected[at++];
            if (std::strchr(R"(\^$.|?*+()[]{}/)", c) != nullptr) {
                pattern += '\\';
            }
            pattern += c;
        }
    }
    return std::regex(pattern);
}

class LiveLogsTable : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { Made = new Fixtures; }
    static void TearDownTestSuite()
    {
        delete Made;
        Made = nullptr;
    }
    static Fixtures* Made;
};

Fixtures* LiveLogsTable::Made = nullptr;

TEST_P(LiveLogsTable, WritesWhatScriptsExpect)
{
    const Row& row = GetParam();
    const Fixtures& f = *Made;
    std::optional<SilentServer> hung;
    for (const std::string& setting : row.env) {
        if (setting.find("{hung}") != std::string::npos) {
            hung.emplace(f.display + 200);
            ASSERT_TRUE(hung->listening());
        }
    }
    const int hungDisplay = hung ? hung->display() : 0;
    std::vector<std::string> args;
    for (const std::string& arg : row.args) {
        args.push_back(Replaced(arg, f));
    }
    ProgramInput input;
    input.bytes = row.in;
    input.inPath = Replaced(row.inPath, f);
    input.outPath = row.outPath;
    for (const std::string& setting : row.env) {
        input.env.push_back(Replaced(setting, f, hungDisplay));
    }
    input.unset = row.unset;

    const ProgramRun run = RunProgram(TONEHARK_PROGRAM, args, input);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, Pattern(Replaced(row.out, f, hungDisplay)))) << "written:\n" << run.out;
    EXPECT_TRUE(std::regex_match(run.err, Pattern(Replaced(row.err, f, hungDisplay)))) << "said:\n" << run.err;
}

const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

INSTANTIATE_TEST_SUITE_P(
    CommandLines, LiveLogsTable,
    ::testing::Values(
        // A line per key sequence on a stream, once no key has followed for
        // the gap (3 s unless told); a recording file keeps one line, unless
        // a gap is asked for; --gap 0 keeps one line on a stream too.
        Row{"ALinePerSequenceOnAPipe", {"-d", "--raw", "--rate", "8000", "-"}, RawBytes(TwoSequences()), "", "", {}, {},
            "12\n34\n", "", 0},
        Row{"ALongerGapJoinsThem", {"-d", "--raw", "--rate", "8000", "--gap", "4.5", "-"}, RawBytes(TwoSequences()), "",
            "", {}, {}, "1234\n", "", 0},
        Row{"NoGapOnAPipe", {"-d", "--raw", "--rate", "8000", "--gap", "0", "-"}, RawBytes(TwoSequences()), "", "", {},
            {}, "1234\n", "", 0},
        Row{"ARecordingFileKeepsOneLine", {"-d", "--raw", "--rate", "8000", "{dir}/two.raw"}, "", "", "", {}, {},
            "1234\n", "", 0},
        Row{"ARecordingFileSplitWhenAsked", {"-d", "--raw", "--rate", "8000", "--gap", "2", "{dir}/two.raw"}, "", "", "",
            {}, {}, "12\n34\n", "", 0},
        // The time of day, as the window saves the keys, for a stream.
        Row{"ClockOnAStream", {"-d", "--times", "--clock", "--raw", "--rate", "8000", "-"}, RawBytes(TwoSequences()), "",
            "", {}, {}, "{time}\t1\n{time}\t2\n{time}\t3\n{time}\t4\n", "", 0},
        Row{"ClockInJson", {"-d", "--json", "--clock", "--raw", "--rate", "8000", "-"},
            RawBytes(Joined({Keys("123"), Silence(0.3)})), "", "", {}, {},
            R"({"channel":1,"end":{n},"file":"-","high_dbfs":{s},"high_dbm0":{s},"high_error":{s},"high_hz":{n},"key":"1","low_dbfs":{s},"low_dbm0":{s},"low_error":{s},"low_hz":{n},"snr_db":{s},"start":{n},"time":"{time}","twist_db":{s}}
{"channel":1,"end":{n},"file":"-","high_dbfs":{s},"high_dbm0":{s},"high_error":{s},"high_hz":{n},"key":"2","low_dbfs":{s},"low_dbm0":{s},"low_error":{s},"low_hz":{n},"pause":{n},"snr_db":{s},"start":{n},"time":"{time}","twist_db":{s}}
{"channel":1,"end":{n},"file":"-","high_dbfs":{s},"high_dbm0":{s},"high_error":{s},"high_hz":{n},"key":"3","low_dbfs":{s},"low_dbm0":{s},"low_error":{s},"low_hz":{n},"pause":{n},"snr_db":{s},"start":{n},"time":"{time}","twist_db":{s}}
{"duration":{n},"file":"-","keys":3,"status":"decoded"}
)",
            "", 0},
        Row{"ClockOnARecordingFile", {"-d", "--times", "--clock", "{dir}/a.wav"}, "", "", "", {}, {}, "",
            "tonehark: --clock needs a live input (--listen, a pipe, a device): {dir}/a.wav is a recording file "
            "(see tonehark --help)\n",
            2},
        // The channel where there are several; none for a mono recording.
        Row{"TimesOfAStereoCall", {"-d", "--times", "{dir}/stereo-call.wav"}, "", "", "", {}, {}, "{n}\t7\t2\n{n}\t8\t2\n",
            "", 0},
        Row{"TimesOfAMonoRecording", {"-d", "--times", "{dir}/a.wav"}, "", "", "", {}, {}, "{n}\t1\n{n}\t2\n{n}\t3\n", "",
            0},
        // One line per input, a failed one marked (its cause on standard
        // error), and no space at a line's end.
        Row{"OneLinePerInput",
            {"-d", "{dir}/a.wav", "{dir}/junk.wav", "{dir}/cut.wav", "{dir}/quiet.wav"},
            "", "", "", {}, {},
            "{dir}/a.wav: 123\n{dir}/junk.wav: (failed)\n{dir}/cut.wav: 45 (failed)\n{dir}/quiet.wav:\n",
            "tonehark: {dir}/junk.wav: Format not recognised{any}\ntonehark: {dir}/cut.wav: Truncated{any}\n", 2},
        Row{"AKeylessRecordingAlone", {"-d", "{dir}/quiet.wav"}, "", "", "", {}, {}, "\n", "", 1},
        Row{"AFailedRecordingAlone", {"-d", "{dir}/junk.wav"}, "", "", "", {}, {}, "(failed)\n",
            "tonehark: {dir}/junk.wav: Format not recognised{any}\n", 2},
        // Options as typed, with how to name a file that looks like one.
        Row{"UnknownOption", {"--bogus"}, "", "", "", {}, NoDisplay, "",
            "tonehark: Unknown option '--bogus' (see tonehark --help)\n", 2},
        Row{"FileThatLooksLikeAnOption", {"-d", "-x.wav"}, "", "", "", {}, {}, "",
            "tonehark: Unknown option '-x.wav': for a file of that name, write ./-x.wav or -- -x.wav "
            "(see tonehark --help)\n",
            2},
        // An input that does not open: its name and ALSA's reason.
        Row{"AnInputThatDoesNotOpen", {"--listen", "--device", "default"}, "", "", "", {"ALSA_CONFIG_PATH={alsa}"}, {},
            "", "tonehark: cannot open the input 'default': No such file or directory\n", 2},
        // A full disk: the cause, as for the help.
        Row{"KeysToAFullDisk", {"-d", "{dir}/a.wav"}, "", "", "/dev/full", {}, {}, "",
            "tonehark: cannot write the keys to standard output: No space left on device\n", 2},
        Row{"HelpToAFullDisk", {"--help"}, "", "", "/dev/full", {}, {}, "",
            "tonehark: cannot write to standard output: No space left on device\n", 2},
        // Standard input's own error names it: said once.
        Row{"EmptyStandardInput", {"-d", "-"}, "", "/dev/null", "", {}, {}, "(failed)\n",
            "tonehark: Standard input is empty\n", 2},
        // The window where no display answers: one line, status 2, not the
        // toolkit's abort.
        Row{"NoXServerAnswers", {}, "", "", "", {"DISPLAY={display}"}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "",
            "tonehark: cannot open the display {display}: use --decode or --listen\n", 2},
        Row{"AnXServerThatHangs", {}, "", "", "", {"DISPLAY={hung}"}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "",
            "tonehark: cannot open the display {hung} (it did not answer within 5 seconds): use --decode or --listen\n", 2},
        Row{"AWaylandSocketThatIsGone", {}, "", "", "", {"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR={dir}"},
            {"DISPLAY", "QT_QPA_PLATFORM"}, "", "tonehark: cannot open the display wayland-gone: use --decode or --listen\n",
            2},
        // The statuses in the help, as in the manual page.
        Row{"HelpTellsTheStatuses", {"--help"}, "", "", "", {}, {},
            "Usage: tonehark {all}\nExit status:\n  0 {all}\n  1 {all}\n  2 {all}\n  130, 143, 129\n{any}\n", "", 0}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A stream that stays open

// When each sample of what a test wrote reached the pipe.
struct Written {
    std::vector<std::chrono::system_clock::time_point> chunkTimes;
    std::size_t chunkSamples = 0;

    std::chrono::system_clock::time_point at(double seconds) const
    {
        const auto chunk = static_cast<std::size_t>(seconds * Rate) / chunkSamples;
        return chunkTimes.at(std::min(chunk, chunkTimes.size() - 1));
    }
};

// Writes `samples` to every program in real time, 20 ms at a time.
Written WriteLive(const std::vector<std::int16_t>& samples, const std::vector<ProgramProcess*>& programs)
{
    Written written;
    written.chunkSamples = Rate / 50;
    auto next = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < samples.size(); at += written.chunkSamples) {
        std::this_thread::sleep_until(next);
        next += 20ms;
        const std::size_t n = std::min(written.chunkSamples, samples.size() - at);
        const std::string bytes(reinterpret_cast<const char*>(samples.data() + at), n * sizeof(std::int16_t));
        written.chunkTimes.push_back(std::chrono::system_clock::now());
        for (ProgramProcess* program : programs) {
            EXPECT_TRUE(program->write(bytes));
        }
    }
    return written;
}

std::chrono::system_clock::time_point ParsedTime(const std::string& text)
{
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid()) << text;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// The keys' lines while the writer holds the pipe open, as a receiver's
// demodulator does through a squelch: a sequence, then the pipe delivers
// nothing, another sequence, nothing again. Each sequence's line comes out
// about the gap after its last key, the pipe still open.
TEST(LiveStreamLines, ASequenceALineWhileThePipeStaysOpenAndDeliversNothing)
{
    ProgramProcess program(TONEHARK_PROGRAM, {"--decode", "--raw", "--rate", "8000", "--gap", "1", "-"});
    ASSERT_EQ(program.error(), "");
    const auto lines = [&](const std::string& expected) {
        return program.readUntil([&](const ProgramRun& run) { return run.out == expected; }, 10s);
    };
    ASSERT_TRUE(program.write(RawBytes(Joined({Keys("123"), Silence(0.4)}))));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(lines("123\n")) << program.run().out;
    // The gap and the time a key may take to be told, less the silence
    // that came: not much sooner, nor much later.
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, 1000ms);
    EXPECT_LE(took, 3500ms);
    ASSERT_TRUE(program.write(RawBytes(Joined({Keys("45"), Silence(0.4)}))));
    EXPECT_TRUE(lines("123\n45\n")) << program.run().out;
    EXPECT_EQ(program.run().status, -1) << "the program ended before the pipe closed";
    program.closeInput();
    const ProgramRun run = program.finish(10s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "123\n45\n");
    EXPECT_EQ(run.err, "");
}

// A live stream that never stops delivering (no squelch), its sequences
// apart by more than the default gap of silence, read by three programs at
// once: the plain keys come a line per sequence while the pipe is open, and
// --clock tells, in --times and in JSON, the time of day at which each key
// was written into the pipe.
TEST(LiveStreamLines, SequencesAndTheirTimesOfDayFromAStreamInRealTime)
{
    ProgramProcess plain(TONEHARK_PROGRAM, {"-d", "--raw", "--rate", "8000", "-"});
    ProgramProcess timed(TONEHARK_PROGRAM, {"-d", "--times", "--clock", "--raw", "--rate", "8000", "-"});
    ProgramProcess json(TONEHARK_PROGRAM, {"-d", "--json", "--clock", "--raw", "--rate", "8000", "-"});
    for (const ProgramProcess* program : {&plain, &timed, &json}) {
        ASSERT_EQ(program->error(), "");
    }
    const std::vector<std::int16_t> first = Keys("12");
    const std::vector<std::int16_t> samples = Joined({first, Silence(3.9), Keys("34"), Silence(4.0)});
    const Written written = WriteLive(samples, {&plain, &timed, &json});

    // Both lines are out, the second by the silence after it, and the pipe
    // is still open.
    EXPECT_TRUE(plain.readUntil([](const ProgramRun& run) { return run.out == "12\n34\n"; }, 5s)) << plain.run().out;
    EXPECT_TRUE(timed.readUntil([](const ProgramRun& run) { return std::count(run.out.begin(), run.out.end(), '\n') == 4; },
                                5s));
    EXPECT_TRUE(json.readUntil([](const ProgramRun& run) { return std::count(run.out.begin(), run.out.end(), '\n') == 4; },
                               5s));
    std::vector<ProgramRun> runs;
    for (ProgramProcess* program : {&plain, &timed, &json}) {
        EXPECT_EQ(program->run().status, -1);
        program->closeInput();
        runs.push_back(program->finish(10s));
        EXPECT_EQ(runs.back().status, 0) << runs.back().err;
    }
    EXPECT_EQ(runs[0].out, "12\n34\n");

    // Where each key's tones begin in what was written: after 100 ms of
    // silence, then every 200 ms; the second sequence after 3.9 s more.
    const double keyStarts[] = {0.1, 0.3, 0.1 + static_cast<double>(first.size()) / Rate + 3.9,
                                0.3 + static_cast<double>(first.size()) / Rate + 3.9};
    std::vector<std::string> times;
    std::istringstream lines(runs[1].out);
    for (std::string line; std::getline(lines, line);) {
        times.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(line.substr(line.find('\t') + 1), std::string(1, "1234"[times.size() - 1])) << line;
    }
    const std::vector<QJsonObject> objects = JsonLines(runs[2].out);
    ASSERT_EQ(times.size(), 4u) << runs[1].out;
    ASSERT_EQ(objects.size(), 5u) << runs[2].out;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto expected = written.at(keyStarts[i]);
        for (const std::string& text : {times[i], objects[i]["time"].toString().toStdString()}) {
            const auto error = ParsedTime(text) - expected;
            EXPECT_LT(std::chrono::abs(error), 250ms) << "key " << i << " at " << text;
        }
    }
}

}  // namespace
}  // namespace tonehark::testing::logs
