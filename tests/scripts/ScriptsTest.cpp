// The scripts under scripts/, run on a stand-in source tree: copies of the
// scripts beside a small CMake project whose "program" is a shell script, so
// that configuring and building it take a fraction of a second and what the
// scripts themselves do can be seen: which steps they take, and what goes to
// standard output and what to standard error.

#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text, bool executable = false)
{
    fs::create_directories(path.parent_path());
    WriteAll(path, text);
    if (executable) {
        fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    }
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The stand-in project: its program prints GREETING (set in CMakeLists.txt,
// so that a changed CMakeLists.txt shows in what the program says) and then
// what program.sh.in adds; its tone player writes a second of silence. Its
// configuration fails while a file "broken" lies beside it.
std::string StandInProject(const std::string& greeting)
{
    return "cmake_minimum_required(VERSION 3.25)\n"
           "project(StandIn LANGUAGES NONE)\n"
           "if(EXISTS ${CMAKE_SOURCE_DIR}/broken)\n"
           "  message(FATAL_ERROR \"broken\")\n"
           "endif()\n"
           "set(GREETING " + greeting + ")\n"
           "set(run OWNER_READ OWNER_WRITE OWNER_EXECUTE)\n"
           "configure_file(program.sh.in program.sh @ONLY FILE_PERMISSIONS ${run})\n"
           "configure_file(tones.sh tones.sh COPYONLY FILE_PERMISSIONS ${run})\n"
           "add_custom_command(OUTPUT program/tonehark ui/tonehark_demo_tones\n"
           "  COMMAND ${CMAKE_COMMAND} -E make_directory program ui\n"
           "  COMMAND ${CMAKE_COMMAND} -E copy program.sh program/tonehark\n"
           "  COMMAND ${CMAKE_COMMAND} -E copy tones.sh ui/tonehark_demo_tones\n"
           "  DEPENDS ${CMAKE_BINARY_DIR}/program.sh ${CMAKE_BINARY_DIR}/tones.sh)\n"
           "add_custom_target(program ALL DEPENDS program/tonehark ui/tonehark_demo_tones)\n";
}

const char* const ConfigureSays = "-- Configuring done";

class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* script : {"common.sh", "run.sh", "demo.sh"}) {
            Write(Root / "scripts" / script, ReadAll(fs::path(SCRIPTS_DIR) / script));
        }
        // Only what these tests need themselves, so that no test installs anything.
        Write(Root / "scripts/packages.txt", "# the stand-in's tools\ncmake\nninja-build\n");
        Write(Root / "scripts/demo-packages.txt", "pulseaudio-utils\n");
        Write(Root / "scripts/demo-server-packages.txt", "pulseaudio\n");
        Write(Root / "CMakeLists.txt", StandInProject("first"));
        Write(Root / "program.sh.in", "#!/bin/sh\necho \"@GREETING@ $*\"\n");
        Write(Root / "tones.sh", "#!/bin/sh\nhead -c 22050 /dev/zero\n");
        // Commands that must not run are replaced by ones that note their call.
        for (const char* command : {"apt-get", "pactl", "pulseaudio", "pacat"}) {
            Write(Stubs / command, "#!/bin/sh\necho \"" + std::string(command) + " $*\" >> \"" + Calls.string() + "\"\n",
                  true);
        }
        Write(Stubs / "sudo", "#!/bin/sh\nexec \"$@\"\n", true);
    }

    // Runs a script of the stand-in tree. With `stubbed` the commands above
    // are the stand-ins; otherwise the real ones.
    ProgramRun Script(const std::string& script, const std::vector<std::string>& args, bool stubbed = false,
                      std::vector<std::string> env = {}) const
    {
        std::vector<std::string> command{(Root / "scripts" / script).string()};
        command.insert(command.end(), args.begin(), args.end());
        ProgramInput input;
        input.env = std::move(env);
        if (stubbed) {
            input.env.push_back("PATH=" + Stubs.string() + ":" + std::getenv("PATH"));
        }
        return RunProgram("/bin/bash", command, input);
    }

    std::string CallsMade() const { return fs::exists(Calls) ? ReadAll(Calls) : ""; }

    TempFolder Folder;
    fs::path Root = Folder.path() / "tree";
    fs::path Stubs = Folder.path() / "stubs";
    fs::path Calls = Folder.path() / "calls.txt";
};

// The first run configures and builds; a second one on an unchanged tree
// goes straight to the program; a changed CMakeLists.txt is still picked up
// (by the build tool). Only the program's output is on standard output.
TEST_F(ScriptsTest, RunConfiguresOnceAndRebuildsWhatChanged)
{
    const ProgramRun first = Script("run.sh", {"--version"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "first --version\n");
    EXPECT_TRUE(Contains(first.err, ConfigureSays)) << first.err;

    const ProgramRun again = Script("run.sh", {"-d", "a b.wav"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "first -d a b.wav\n");
    EXPECT_FALSE(Contains(again.err, "Configuring")) << again.err;
    EXPECT_TRUE(Contains(again.err, "no work to do")) << again.err;

    Write(Root / "CMakeLists.txt", StandInProject("second"));
    const ProgramRun changed = Script("run.sh", {"--version"});
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "second --version\n");
}

// Each of these leaves a build folder that must be configured again.
struct Disturbance {
    const char* name;
    std::function<void(const fs::path& build)> apply;
};

TEST_F(ScriptsTest, FolderThatIsNotConfiguredAsTheScriptWantsIsConfiguredAgain)
{
    const auto configure = [](const fs::path& build, std::vector<std::string> options) {
        options.insert(options.begin(), {"-S", build.parent_path().string(), "-B", build.string()});
        const ProgramRun run = RunProgram(CMAKE_PROGRAM, options);
        ASSERT_EQ(run.status, 0) << run.err;
    };
    const std::vector<Disturbance> cases = {
        {"cache removed", [](const fs::path& build) { fs::remove(build / "CMakeCache.txt"); }},
        {"configured by hand with other options",
         [&](const fs::path& build) { configure(build, {"-DTONEHARK_BUILD_UI=OFF"}); }},
        {"made by another generator",
         [&](const fs::path& build) {
             fs::remove_all(build);
             configure(build, {"-G", "Unix Makefiles"});
         }},
        {"its last configuration failed",
         [&](const fs::path& build) {
             fs::remove_all(build);
             Write(build.parent_path() / "broken", "");
             EXPECT_NE(Script("run.sh", {}).status, 0);
             fs::remove(build.parent_path() / "broken");
         }},
    };
    ASSERT_EQ(Script("run.sh", {}).status, 0);
    for (const Disturbance& disturbance : cases) {
        SCOPED_TRACE(disturbance.name);
        disturbance.apply(Root / "build");
        const ProgramRun run = Script("run.sh", {"--version"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "first --version\n");
        EXPECT_TRUE(Contains(run.err, ConfigureSays)) << run.err;
    }
}

TEST_F(ScriptsTest, InstallPackagesAsksAptOnlyForThePackagesThatAreMissing)
{
    Write(Root / "scripts/some.txt",
          "# a comment\ncmake\n\n  tonehark-no-such-package   # after a name\nninja-build\ntonehark-nor-this-one");
    Write(Root / "scripts/installed.txt", "cmake\nninja-build\n");
    // common.sh only defines functions; a one-line caller runs one.
    Write(Root / "scripts/install.sh",
          "source \"$(dirname \"$0\")/common.sh\"\ninstall_packages $LISTS\n");

    ProgramRun some = Script("install.sh", {}, true, {"LISTS=some.txt installed.txt"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(some.out, "");
    EXPECT_EQ(CallsMade(), "apt-get update -qq\n"
                           "apt-get install -y -qq --no-install-recommends tonehark-no-such-package tonehark-nor-this-one\n");

    fs::remove(Calls);
    ProgramRun none = Script("install.sh", {}, true, {"LISTS=installed.txt"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(CallsMade(), "");
}

TEST_F(ScriptsTest, DemoHelpPrintsItsUsageWithoutBuildingOrStartingAnything)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun help = Script("demo.sh", {option}, true);
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("Usage: scripts/demo.sh [KEYS]\n", 0), 0u) << help.out;
        EXPECT_TRUE(Contains(help.out, "--help")) << help.out;
        EXPECT_EQ(help.err, "");
    }
    EXPECT_EQ(CallsMade(), "");
    EXPECT_FALSE(fs::exists(Root / "build"));
}

TEST_F(ScriptsTest, DemoUsageErrorsAreOneLineWithStatus2AndStartNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--keys"}, {"123", "456"}, {"55X"}, {"5\n5"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ProgramRun run = Script("demo.sh", args, true);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("demo.sh: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(CallsMade(), "");
    EXPECT_FALSE(fs::exists(Root / "build"));
}

// The whole demo on a machine without a sound server: it starts a private
// one with the demo input, and the program (here a stand-in that counts the
// server's demo inputs) runs while the keys play.
using DemoOnASoundServerTest = ScriptsTest;

TEST_F(DemoOnASoundServerTest, WritesBuildOutputToStandardErrorAndCleansUp)
{
    Write(Root / "program.sh.in",
          "#!/bin/sh\necho \"@GREETING@ demo inputs: $(pactl list short sources | grep -c '^[0-9]*\ttonehark_demo.monitor')\"\n");
    const fs::path temporary = Folder.path() / "tmp";
    fs::create_directories(temporary);
    const ProgramRun demo = Script("demo.sh", {"5551234#"}, false,
                                   {"PULSE_SERVER=unix:" + (Folder.path() / "no-server").string(),
                                    "TMPDIR=" + temporary.string()});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.out, "Playing the keys 5551234# into the input \"Tonehark demo input\".\n"
                        "Pick it in the device list and press Start to decode them; Close ends the demo.\n"
                        "first demo inputs: 1\n");
    EXPECT_TRUE(Contains(demo.err, ConfigureSays)) << demo.err;
    // Its server, player and files are gone.
    EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
}  // namespace tonehark::testing
