// The Debian package as scripts/package.sh makes it: its control fields and
// contents read with dpkg-deb, its documentation read from the unpacked
// package, and the program run from it in a scratch folder (never installed
// on this machine); and lintian's verdict on it.

#include "tests/support/MadeWithTools.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"
#include "ui/AppIcon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

// The package is built once for all the tests (by the test package_build)
// into PACKAGE_DIR; each test works in a scratch folder of its own.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(PACKAGE_DIR)) {
            if (entry.path().extension() == ".deb") made.push_back(entry.path());
        }
        ASSERT_EQ(made.size(), 1u) << "the package build made no single .deb in " PACKAGE_DIR;
        Package = made.front();
    }

    // Unpacks the package into the scratch folder; returns where.
    fs::path Unpack() const
    {
        const fs::path root = Folder.path() / "root";
        Dpkg({"-x", Package.string(), root.string()});
        return root;
    }

    static std::string Dpkg(const std::vector<std::string>& args)
    {
        const ProgramRun run = RunProgram(DPKG_DEB, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    TempFolder Folder;
    fs::path Package;
};

TEST_F(PackageTest, IsNamedByItsVersionAndArchitectureAndDependsOnTheLibrariesItLinks)
{
    const std::string arch = Dpkg({"-f", Package.string(), "Architecture"});
    EXPECT_EQ(Package.filename().string(), "tonehark_" TONEHARK_VERSION "_" + arch.substr(0, arch.size() - 1) + ".deb");
    EXPECT_EQ(Dpkg({"-f", Package.string(), "Package"}), "tonehark\n");
    EXPECT_EQ(Dpkg({"-f", Package.string(), "Version"}), TONEHARK_VERSION "\n");

    const std::string depends = Dpkg({"-f", Package.string(), "Depends"});
    for (const char* library :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libasound2", "libsndfile1", "libmpg123-0", "libsoxr0",
          "libpcap0.8", "libavformat59", "libavcodec59", "libavutil57", "libswresample4"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from Depends: " << depends;
    }
}

TEST_F(PackageTest, HoldsTheProgramItsDesktopEntryMetainfoIconsManualPageAndProfiles)
{
    std::vector<std::string> wanted = {
        "./usr/bin/tonehark",
        "./usr/libexec/tonehark/tonehark-window",
        "./usr/share/applications/tonehark.desktop",
        "./usr/share/metainfo/org.tonehark.tonehark.metainfo.xml",
        "./usr/share/man/man1/tonehark.1.gz",
        "./usr/share/doc/tonehark/copyright",
        "./usr/share/doc/tonehark/changelog.gz",
        "./usr/share/bash-completion/completions/tonehark",
        "./usr/share/tonehark/profiles/itu-q24.profile",
        "./usr/share/tonehark/profiles/as-ca-s002.profile",
    };
    for (int size : AppIconSizes) {
        const std::string edge = std::to_string(size);
        wanted.push_back("./usr/share/icons/hicolor/" + edge + "x" + edge + "/apps/tonehark.png");
    }
    // One path a line, behind the permissions, owner, size and date.
    std::istringstream listing(Dpkg({"-c", Package.string()}));
    std::vector<std::string> paths;
    for (std::string line; std::getline(listing, line);) {
        paths.push_back(line.substr(line.rfind(' ') + 1));
    }
    for (const std::string& path : wanted) {
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path << " is not in the package";
    }
    // FFmpeg's module, in a folder of the package's own under its libraries.
    EXPECT_NE(std::find_if(paths.begin(), paths.end(),
                           [](const std::string& path) {
                               return path.rfind("./usr/lib/", 0) == 0 &&
                                      path.find("/tonehark/modules/tonehark-ffmpeg.so") != std::string::npos;
                           }),
              paths.end());
    // Nothing of the build or the tests comes along.
    for (const std::string& path : paths) {
        EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
        EXPECT_EQ(path.find("test"), std::string::npos) << path;
    }
}

TEST_F(PackageTest, UnpackedProgramTellsItsVersionAndDecodesARecordingWithoutADisplay)
{
    const fs::path root = Unpack();
    const std::string program = (root / "usr/bin/tonehark").string();

    ProgramInput noDisplay;
    noDisplay.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    noDisplay.env = {"QT_QPA_PLATFORM=no-such-platform"};
    const ProgramRun version = RunProgram(program, {"--version"}, noDisplay);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "tonehark " TONEHARK_VERSION "\n");

    DtmfOptions tones;
    tones.sampleRate = 8000;
    const fs::path recording = Folder.path() / "call.wav";
    ASSERT_EQ(WriteSound(recording, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, GenerateDtmf("5551234#", tones)), "");
    const ProgramRun decoded = RunProgram(program, {"--decode", recording.string()}, noDisplay);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "5551234#\n");
    EXPECT_EQ(decoded.err, "");

    // What only FFmpeg reads, with the module where the package puts it.
    const fs::path m4a = Folder.path() / "call.m4a";
    WriteAll(m4a, MadeWithFfmpeg({"-i", recording.string(), "-c:a", "aac"}, "m4a"));
    const ProgramRun fromModule = RunProgram(program, {"--decode", m4a.string()}, noDisplay);
    EXPECT_EQ(fromModule.status, 0) << fromModule.err;
    EXPECT_EQ(fromModule.out, "5551234#\n");
}

// The program becomes the window program where the package puts it: here
// the window's toolkit reads the options and leaves one over that only X11
// takes, which the window program refuses.
TEST_F(PackageTest, UnpackedProgramFindsItsWindow)
{
    const fs::path root = Unpack();
    const ProgramRun run =
        RunProgram((root / "usr/bin/tonehark").string(), {"-platform", "offscreen", "-title", "x"}, {});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string report = "tonehark: Unknown option '-title' (see tonehark --help)\n";
    ASSERT_GE(run.err.size(), report.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - report.size()), report);
}

// The copyright file in Debian's machine-readable format, with the holder and
// the licence of LICENSE.
TEST_F(PackageTest, CopyrightFileGivesTheLicenceOfTheSourceInDebiansFormat)
{
    const std::string copyright = ReadAll(Unpack() / "usr/share/doc/tonehark/copyright");
    const std::string licence = ReadAll(LICENSE_FILE);
    ASSERT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 the Tonehark developers\n\nPermission", 0), 0u) << licence;

    // The licence's text as a paragraph of the format: each line behind a
    // space, an empty line as " .".
    std::istringstream lines(licence.substr(licence.find("Permission")));
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        text += line.empty() ? " .\n" : " " + line + "\n";
    }
    EXPECT_EQ(copyright,
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
              "Upstream-Name: Tonehark\n"
              "Upstream-Contact: The Tonehark developers <maintainers@tonehark.org>\n"
              "Source: https://tonehark.org/\n"
              "\n"
              "Files: *\n"
              "Copyright: 2026 the Tonehark developers\n"
              "License: Expat\n" + text);
}

// The manual page and the changelog are compressed with gzip -9n: the best
// compression, and neither a file name nor a time stamp in the header, so
// that every build gives the same bytes.
TEST_F(PackageTest, ManualPageAndChangelogAreCompressedReproducibly)
{
    const fs::path root = Unpack();
    EXPECT_FALSE(fs::exists(root / "usr/share/man/man1/tonehark.1"));
    struct Compressed {
        const char* path;
        std::string text;  // what it holds, or with `whole` false how it begins
        bool whole;
    };
    const Compressed files[] = {
        {"usr/share/man/man1/tonehark.1.gz", ReadAll(MANUAL_PAGE), true},
        // The newest entry names the version being packed.
        {"usr/share/doc/tonehark/changelog.gz", "tonehark (" TONEHARK_VERSION ") ", false},
    };
    for (const Compressed& file : files) {
        SCOPED_TRACE(file.path);
        const std::string bytes = ReadAll(root / file.path);
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3));  // gzip, deflate
        EXPECT_EQ(bytes[3] & 0x08, 0) << "the header holds a file name";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "the header holds a time stamp";
        EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
        const ProgramRun unpacked = RunProgram(GZIP_PROGRAM, {"-dc", (root / file.path).string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(file.whole ? unpacked.out : unpacked.out.substr(0, file.text.size()), file.text);
    }
}

// The changelog tells what each version added: 1.2.0 the lines of live
// logs and scripts (and the change of the plain keys' default), 1.1.0 what
// the command line and the window gained since the first.
TEST_F(PackageTest, ChangelogTellsWhatEachVersionAdded)
{
    const fs::path root = Unpack();
    const ProgramRun changelog = RunProgram(GZIP_PROGRAM, {"-dc", (root / "usr/share/doc/tonehark/changelog.gz").string()});
    ASSERT_EQ(changelog.status, 0) << changelog.err;
    const auto entry = [&](const std::string& version) {
        const std::size_t from = changelog.out.find("tonehark (" + version + ") ");
        EXPECT_NE(from, std::string::npos) << "no entry for " << version;
        return from == std::string::npos ? std::string()
                                         : changelog.out.substr(from, changelog.out.find("\ntonehark (", from) - from);
    };
    const std::string newest = changelog.out.substr(0, changelog.out.find("\ntonehark ("));
    EXPECT_EQ(newest, entry("1.2.0"));
    for (const char* added : {"--gap", "--clock", "--times", "a line per key", "(failed)", "bash completion", "--redact",
                              "--stream"}) {
        EXPECT_NE(newest.find(added), std::string::npos) << added << " is not in the newest entry:\n" << newest;
    }
    const std::string before = entry("1.1.0");
    for (const char* added : {"--listen", "--json", "--raw", "--times", "--channel", "--list-devices", "SIGHUP"}) {
        EXPECT_NE(before.find(added), std::string::npos) << added << " is not in the entry of 1.1.0:\n" << before;
    }
    EXPECT_NE(changelog.out.find("tonehark (1.0.0) "), std::string::npos);
}

// lintian, Debian's package checker, finds no error in the package. Its
// warnings and notes are printed for the record; the test fails on none.
TEST_F(PackageTest, LintianFindsNoError)
{
    ProgramInput input;
    input.timeout = std::chrono::seconds(180);
    const ProgramRun lintian = RunProgram(LINTIAN_PROGRAM, {"--fail-on", "error", Package.string()}, input);
    std::cout << lintian.out;
    EXPECT_FALSE(lintian.timedOut);
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    std::istringstream tags(lintian.out);
    for (std::string line; std::getline(tags, line);) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    }
}

}  // namespace
}  // namespace tonehark::testing
