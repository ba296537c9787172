// The bash completion as bash runs it: loaded with bash-completion's
// functions and asked, as a press of Tab asks, for the options (as the
// program's --help lists them), the encodings, the inputs (as the built
// program lists them, here on a private ALSA configuration), recordings by
// their extensions, and the profiles installed beside it.

#include "tests/support/PrivateAlsaConfig.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;


std::vector<std::string> Sorted(std::vector<std::string> words)
{
    std::sort(words.begin(), words.end());
    return words;
}

// Single quotes for the shell.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `tonehark` on the PATH is the built program.
        fs::create_directory(Folder / "bin");
        fs::create_symlink(TONEHARK_PROGRAM, Folder / "bin" / "tonehark");
        fs::create_directory(Folder / "work");
    }

    // What Tab offers after `words` (the last one being completed, perhaps
    // empty), run in the folder `work` with the completion file `script`.
    std::vector<std::string> complete(const std::vector<std::string>& words, const fs::path& script = COMPLETION_FILE)
    {
        std::string array;
        for (const std::string& word : words) {
            array += " " + Quoted(word);
        }
        std::string line;
        for (const std::string& word : words) {
            line += (line.empty() ? "" : " ") + word;
        }
        const std::string commands =
            "source /usr/share/bash-completion/bash_completion || exit 3\n"
            "source " + Quoted(script.string()) + " || exit 4\n"
            "cd " + Quoted((Folder / "work").string()) + " || exit 5\n"
            "COMP_WORDS=(" + array + ")\n"
            "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
            "COMP_LINE=" + Quoted(line) + "\n"
            "COMP_POINT=${#COMP_LINE}\n"
            "COMPREPLY=()\n"
            "complete -p tonehark >/dev/null || exit 6\n"
            "_tonehark tonehark \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        ProgramInput input;
        input.env = {"PATH=" + (Folder / "bin").string() + ":/usr/bin:/bin"};
        const ProgramRun run = RunProgram("/bin/bash", {"--norc", "--noprofile", "-c", commands}, input);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> offered = SplitLines(run.out);
        offered.erase(std::remove(offered.begin(), offered.end(), std::string()), offered.end());
        return Sorted(offered);
    }

    TempFolder Folder;
};

TEST_F(CompletionTest, OffersTheOptionsThatTheProgramsHelpLists)
{
    EXPECT_EQ(complete({"tonehark", "--c"}), (std::vector<std::string>{"--channel", "--channels", "--clock"}));
    EXPECT_EQ(complete({"tonehark", "-d", "--ti"}), (std::vector<std::string>{"--times"}));
    const std::vector<std::string> all = complete({"tonehark", "--"});
    for (const char* option : {"--decode", "--listen", "--device", "--list-devices", "--json", "--gap", "--raw",
                               "--rate", "--encoding", "--measure", "--profile", "--explain", "--help", "--version"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), option), all.end()) << option;
    }
    for (const std::string& option : all) {
        EXPECT_EQ(option.rfind("--", 0), 0u) << option;
    }
}

// The encodings offered are those that --help lists first on each entry.
TEST_F(CompletionTest, OffersTheEncodingsThatTheProgramReads)
{
    const ProgramRun help = RunProgram(TONEHARK_PROGRAM, {"--help"});
    const auto from = help.out.find("Encodings of --raw");
    ASSERT_NE(from, std::string::npos);
    const std::string section = help.out.substr(from, help.out.find("\n\n", from) - from);
    std::vector<std::string> listed;
    for (const std::string& line : SplitLines(section.substr(section.find('\n') + 1))) {
        std::istringstream entries(line);
        for (std::string entry; std::getline(entries, entry, ',');) {
            entry.erase(0, entry.find_first_not_of(' '));
            if (!entry.empty() && entry.front() != ' ' && std::islower(static_cast<unsigned char>(entry.front())) &&
                entry.find('(') != std::string::npos) {
                listed.push_back(entry.substr(0, entry.find(' ')));
            }
        }
    }
    ASSERT_EQ(listed.size(), 10u) << section;
    EXPECT_EQ(complete({"tonehark", "--encoding", ""}), Sorted(listed));
    EXPECT_EQ(complete({"tonehark", "--raw", "--encoding", "s1"}), (std::vector<std::string>{"s16be", "s16le"}));
}

// The inputs as --list-devices lists them, names with spaces and brackets
// whole, by what was typed of them, also after "=".
TEST_F(CompletionTest, OffersTheInputsThatTheProgramLists)
{
    PrivateAlsaConfig alsa;
    ASSERT_FALSE(alsa.dir().empty());
    const std::string input = " { type file slave.pcm null file \"/dev/null\" infile \"/dev/zero\" format raw"
                              " hint { show on description \"USB Audio Device\" } }\n";
    alsa.use("pcm.!default { type null }\npcm.usb_a" + input + "pcm.usb_b" + input);
    const ProgramRun listed = RunProgram(TONEHARK_PROGRAM, {"--list-devices"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> names = SplitLines(listed.out);
    ASSERT_EQ(names.size(), 3u) << listed.out;

    EXPECT_EQ(complete({"tonehark", "--listen", "--device", ""}), Sorted(names));
    EXPECT_EQ(complete({"tonehark", "-l", "--device", "USB"}),
              (std::vector<std::string>{"USB Audio Device (usb_a)", "USB Audio Device (usb_b)"}));
    EXPECT_EQ(complete({"tonehark", "-l", "--device", "USB\\ Audio\\ Device\\ \\(usb_b"}),
              (std::vector<std::string>{"USB Audio Device (usb_b)"}));
    EXPECT_EQ(complete({"tonehark", "-l", "--device=Def"}), (std::vector<std::string>{"Default input"}));
}

// Recordings and packet captures by the extensions read, in either case,
// and folders to go into; with --raw, any file.
TEST_F(CompletionTest, OffersRecordingsByTheirExtensions)
{
    for (const char* name : {"call.wav", "LOUD.FLAC", "voicemail.mp3", "notes.txt", "sip.pcapng"}) {
        WriteAll(Folder / "work" / name, "");
    }
    fs::create_directory(Folder / "work" / "archive");
    EXPECT_EQ(complete({"tonehark", "-d", ""}),
              (std::vector<std::string>{"LOUD.FLAC", "archive", "call.wav", "sip.pcapng", "voicemail.mp3"}));
    EXPECT_EQ(complete({"tonehark", "-d", "--raw", "--rate", "8000", ""}),
              (std::vector<std::string>{"LOUD.FLAC", "archive", "call.wav", "notes.txt", "sip.pcapng", "voicemail.mp3"}));
}

// The standard profiles are the files in the folder that the package
// installs them into, beside the completion's own: offered by their names,
// with files; where the folder is not, files only.
TEST_F(CompletionTest, OffersTheProfilesInstalledBesideIt)
{
    WriteAll(Folder / "work" / "mine.profile", "");
    EXPECT_EQ(complete({"tonehark", "-d", "--profile", ""}), (std::vector<std::string>{"mine.profile"}));

    const fs::path share = Folder / "usr" / "share";
    fs::create_directories(share / "bash-completion" / "completions");
    fs::copy_file(COMPLETION_FILE, share / "bash-completion" / "completions" / "tonehark");
    fs::create_directories(share / "tonehark" / "profiles");
    WriteAll(share / "tonehark" / "profiles" / "itu-q24.profile", "");
    WriteAll(share / "tonehark" / "profiles" / "etsi-es-201-235.profile", "");
    const fs::path installed = share / "bash-completion" / "completions" / "tonehark";
    EXPECT_EQ(complete({"tonehark", "-d", "--profile", ""}, installed),
              (std::vector<std::string>{"etsi-es-201-235", "itu-q24", "mine.profile"}));
    EXPECT_EQ(complete({"tonehark", "-d", "--profile", "itu"}, installed), (std::vector<std::string>{"itu-q24"}));
}

}  // namespace
}  // namespace tonehark::testing
