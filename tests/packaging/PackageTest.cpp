// The Debian package as scripts/package.sh makes it: its control fields and
// contents read with dpkg-deb, and the program run from the unpacked package
// in a scratch folder (never installed on this machine).

#include "tests/decode/RunProgram.h"
#include "tests/decode/SoundFiles.h"
#include "tones/ToneGenerator.h"
#include "ui/AppIcon.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    for (const char* library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libasound2", "libsndfile1", "libsoxr0"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from Depends: " << depends;
    }
}

TEST_F(PackageTest, HoldsTheProgramItsDesktopEntryMetainfoIconsAndManualPage)
{
    std::vector<std::string> wanted = {
        "./usr/bin/tonehark",
        "./usr/share/applications/tonehark.desktop",
        "./usr/share/metainfo/org.tonehark.tonehark.metainfo.xml",
        "./usr/share/man/man1/tonehark.1",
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
    // Nothing of the build or the tests comes along.
    for (const std::string& path : paths) {
        EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
        EXPECT_EQ(path.find("test"), std::string::npos) << path;
    }
}

TEST_F(PackageTest, UnpackedProgramTellsItsVersionAndDecodesARecordingWithoutADisplay)
{
    const fs::path root = Folder.path() / "root";
    Dpkg({"-x", Package.string(), root.string()});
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
}

}  // namespace
}  // namespace tonehark::testing
