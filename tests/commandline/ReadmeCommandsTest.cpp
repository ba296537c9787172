// Every command line of the README that reads a recording or a pipe, run
// exactly as written, in a folder that holds the recordings it names
// (generated here, with keys in them): so that the README cannot drift from
// the program. Only what stands for the user's machine is stood in for: the
// program where the README runs it from the build or installed, a
// microphone behind arecord and a receiver behind rtl_fm, and the machines
// of a farm by an SSH server of the test's own.

#include "tests/captures/CallCapture.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/MadeWithTools.h"
#include "tests/support/PrivateSshServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::readme {
namespace {

namespace fs = std::filesystem;

const std::string Keys = "5551234#";

struct Command {
    int line = 0;          // in the README
    std::string text;      // as written, continuation lines joined
    std::string prints;    // what a comment says it prints, if it does
};

// The commands of the README's code blocks (lines indented by four spaces,
// a "$ " prompt taken off) that decode: they run the program with -d or
// --decode, or --redact.
std::vector<Command> DecodingCommands()
{
    std::ifstream readme(TONEHARK_README);
    std::vector<Command> commands;
    Command pending;
    int number = 0;
    for (std::string line; std::getline(readme, line);) {
        ++number;
        if (line.rfind("    ", 0) != 0) {
            continue;
        }
        std::string text = line.substr(4);
        if (pending.text.empty()) {
            pending.line = number;
            if (text.rfind("$ ", 0) == 0) text = text.substr(2);
        }
        // What a comment says: "# prints the keys: KEYS".
        const std::size_t comment = text.find("  # ");
        if (comment != std::string::npos) {
            const std::string said = text.substr(comment + 4);
            if (said.rfind("prints the keys: ", 0) == 0) pending.prints = said.substr(17);
            text = text.substr(0, comment);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        const bool continued = !text.empty() && (text.back() == '\\' || text.back() == '|');
        if (!text.empty() && text.back() == '\\') text.pop_back();
        pending.text += text + (continued ? " " : "");
        if (continued) {
            continue;
        }
        const bool program = pending.text.find("tonehark") != std::string::npos ||
                             pending.text.find("run.sh") != std::string::npos;
        const bool decodes = std::regex_search(pending.text, std::regex("(^| )(-d|--decode|--redact)( |$)"));
        if (program && decodes) {
            commands.push_back(pending);
        }
        pending = {};
    }
    return commands;
}

void Executable(const fs::path& path, const std::string& script)
{
    WriteAll(path, "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
}

std::vector<std::int16_t> KeyTones(int rate)
{
    return KeysAndSilence(Keys, rate, 1.0 / 3);
}

// The folder a command runs in: the recordings that it names, and what
// stands in for the user's machine on the PATH.
struct Sandbox {
    TempFolder folder;
    fs::path bin = folder / "bin";

    explicit Sandbox(const Command& command)
    {
        fs::create_directories(bin);
        fs::create_symlink(TONEHARK_PROGRAM, bin / "tonehark");
        // A microphone that hears the keys, behind arecord: a WAV as arecord
        // writes one to a pipe, with the largest length it can say.
        const std::string mic = (folder / "microphone.wav").string();
        std::string wav = CraftWav(8000, KeyTones(8000));
        for (const std::size_t at : {4u, 40u}) wav.replace(at, 4, "\xff\xff\xff\x7f", 4);
        WriteAll(mic, wav);
        Executable(bin / "arecord", "exec cat '" + mic + "'\n");
        // A receiver's demodulated audio behind rtl_fm: samples at 22,050 Hz.
        std::string raw;
        for (const std::int16_t s : KeyTones(22050)) raw.append(reinterpret_cast<const char*>(&s), 2);
        WriteAll(folder / "radio.raw", raw);
        Executable(bin / "rtl_fm", "exec cat '" + (folder / "radio.raw").string() + "'\n");

        // The recordings named (not the copies that -o names), and for a
        // wildcard or a search, two.
        std::smatch found;
        std::string rest = command.text;
        const std::regex name(R"((-o )?([A-Za-z0-9_.-]+)\.(wav|flac|ogg|m4a))");
        while (std::regex_search(rest, found, name)) {
            if (!found[1].matched) {
                write(found.str(2) + "." + found.str(3));
            }
            rest = found.suffix();
        }
        // A call captured by tcpdump, and tcpdump writing it to a pipe.
        const std::regex capture(R"(([A-Za-z0-9_.-]+)\.(pcapng|pcap))");
        rest = command.text;
        while (std::regex_search(rest, found, capture)) {
            writeCapture(found.str(0));
            rest = found.suffix();
        }
        if (command.text.find("tcpdump ") != std::string::npos) {
            writeCapture("call.pcap");
            Executable(bin / "tcpdump", "exec cat '" + (folder / "call.pcap").string() + "'\n");
        }
        if (command.text.find("*.wav") != std::string::npos || command.text.find("find ") != std::string::npos) {
            const std::string archive = command.text.find("find archive") != std::string::npos ? "archive/" : "";
            write(archive + "monday/call-1.wav");
            write(archive + "monday/call-2.flac");
            write(archive + "tuesday.wav");
        }
    }

    // The call of the README's example: the keys heard, and sent as
    // events but for the 2, with a 9 sent that was not heard.
    void writeCapture(const std::string& name)
    {
        const fs::path path = folder / name;
        if (fs::exists(path)) return;
        const fs::path pcap = folder / "call.pcap";
        if (!fs::exists(pcap)) {
            // The README's tests run side by side, each making this call.
            const PortsLock lock(21800);
            ASSERT_EQ(lock.error(), "");
            UdpSinks sinks({21800, 21804});
            LoopbackCapture tcpdump(pcap, {21800, 21802, 21804, 21806});
            ASSERT_EQ(tcpdump.error(), "");
            SendUdp(SipWithSdp("INVITE sip:ivr@127.0.0.1 SIP/2.0", 21804, {"0 PCMU/8000", "101 telephone-event/8000"}),
                    21806, 21800);
            CallPlan plan;
            plan.sound = G711Keys(Keys, "ul", 0.6);
            const std::string sent = "555134#";
            for (std::size_t i = 0, from = 0; i < sent.size(); ++i) {
                from = Keys.find(sent[i], from);
                plan.events.push_back({sent[i], KeyStart(from++), 0.1});
            }
            plan.events.push_back({'9', KeyStart(Keys.size()), 0.1});
            SendRtp(plan.packets(), 21802, 21804);
            tcpdump.stop();
        }
        if (path.extension() == ".pcapng") {
            const ProgramRun run = RunProgram("/usr/bin/editcap", {"-F", "pcapng", pcap.string(), path.string()});
            ASSERT_EQ(run.status, 0) << run.err;
        }
    }

    void write(const std::string& name)
    {
        const fs::path path = folder / name;
        if (name.find('*') != std::string::npos || fs::exists(path)) return;
        fs::create_directories(path.parent_path());
        const std::string type = path.extension().string();
        const int format = type == ".flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                           : type == ".ogg" ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                            : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        ASSERT_EQ(WriteSound(path, format, 8000, 1, KeyTones(8000)), "") << name;
        if (type == ".m4a") {
            // A voicemail in AAC, as ffmpeg makes it of the WAV.
            const fs::path wav = folder / "voicemail-source.wav";
            fs::rename(path, wav);
            ASSERT_TRUE(FfmpegWrites({"-i", wav.string(), "-c:a", "aac", "-f", "ipod"}, path));
            fs::remove(wav);
        }
    }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(ReadmeCommandsTest, TheReadmeHasCommandsThatDecode)
{
    // The README's own examples: its two commands, the pipelines, JSON and
    // the archives.
    EXPECT_GE(DecodingCommands().size(), 9u);
}

void PrintTo(const Command& command, std::ostream* os)
{
    *os << "README line " << command.line << ": " << command.text;
}

class ReadmeCommand : public ::testing::TestWithParam<Command> {};

TEST_P(ReadmeCommand, RunsAsWritten)
{
    const Command& command = GetParam();
    Sandbox box(command);
    std::string text = command.text;
    // Where the README runs the program from the source tree: the built
    // program, on the PATH; its run command passes its arguments on.
    text = Replaced(text, "./scripts/run.sh", "tonehark");
    text = Replaced(text, "./build/program/tonehark", "tonehark");
    const std::string path = box.bin.string() + ":/usr/local/bin:/usr/bin:/bin";
    std::unique_ptr<PrivateSshServer> farm;
    const std::regex logins(R"(--sshlogin [^ ]+)");
    if (std::regex_search(text, logins)) {
        farm = std::make_unique<PrivateSshServer>(box.folder / "ssh", path);
        ASSERT_EQ(farm->error(), "");
        text = std::regex_replace(text, logins, "--sshlogin '2/" + farm->login() + "'");
    }
    ProgramInput input;
    input.env = {"PATH=" + path};
    input.timeout = std::chrono::seconds(120);
    const ProgramRun run = RunProgram("/bin/sh", {"-c", "cd '" + box.folder.path().string() + "' && " + text}, input);
    SCOPED_TRACE("README line " + std::to_string(command.line) + ": " + command.text);
    if (text.find("--profile") != std::string::npos) {
        // Judged against a standard: status 3 where a key failed it, and a
        // line on standard error with how many passed.
        EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << ": " << run.err;
        EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(tonehark: [^\n]+: \d+ of \d+ keys pass [^\n]+\n)")))
            << run.err;
    } else if (text.find(".pcap") != std::string::npos || text.find("tcpdump") != std::string::npos) {
        // A capture's stream whose tones and events differ is told on
        // standard error, as the README shows.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::regex_match(run.err, std::regex("(tonehark: [^\n]*: its tones and events differ: [^\n]*\n)?")))
            << run.err;
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    if (!command.prints.empty()) {
        EXPECT_EQ(run.out, command.prints + "\n");
    }
    // What it writes, to standard output or to the file it names: keys,
    // or what jq picked from them, the names of the recordings.
    std::string out = run.out;
    std::smatch into;
    if (std::regex_search(text, into, std::regex(R"(> ([A-Za-z0-9_.-]+)$)"))) {
        out = ReadAll(box.folder / into.str(1));
    }
    if (text.find("jq") != std::string::npos) {
        std::istringstream names(out);
        std::size_t count = 0;
        for (std::string name; std::getline(names, name); ++count) {
            EXPECT_TRUE(fs::exists(box.folder / name)) << name;
        }
        EXPECT_GT(count, 0u);
    } else if (text.find("--redact") == std::string::npos || text.find("--json") != std::string::npos) {
        EXPECT_NE(out.find_first_of(Keys), std::string::npos) << "no key in: " << out;
    }
    if (text.find("--json") != std::string::npos && text.find("jq") == std::string::npos) {
        EXPECT_FALSE(JsonLines(out).empty());
    }
    // The copies that --redact wrote hold no key.
    if (text.find("--redact") != std::string::npos) {
        std::vector<fs::path> copies;
        std::string rest = text;
        for (std::smatch named; std::regex_search(rest, named, std::regex(R"(-o ([A-Za-z0-9_-]+\.[a-z0-9]+)( |$))"));
             rest = named.suffix()) {
            copies.push_back(box.folder / named.str(1));
        }
        if (fs::exists(box.folder / "redacted")) {
            for (const auto& entry : fs::recursive_directory_iterator(box.folder / "redacted")) {
                if (entry.is_regular_file()) copies.push_back(entry.path());
            }
        }
        EXPECT_FALSE(copies.empty());
        for (const fs::path& copy : copies) {
            const ProgramRun decoded = RunProgram(TONEHARK_PROGRAM, {"-d", copy.string()});
            EXPECT_EQ(decoded.status, 1) << copy << ": " << decoded.out << decoded.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeCommand, ::testing::ValuesIn(DecodingCommands()),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return "line" + std::to_string(info.param.line);
                         });

}  // namespace
}  // namespace tonehark::testing::readme
