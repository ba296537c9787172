// An archive of recordings decoded with GNU parallel, one `tonehark
// --decode` a recording, on all cores of this machine and on a farm of
// machines over SSH (here a private SSH server on this machine), the JSON
// lines collected into one file: nothing is lost when a recording fails,
// and the exit status says that one did.

#include "tests/support/JsonLines.h"
#include "tests/support/PrivateSshServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

// The recordings, by the names that find gives them, and their keys.
const std::map<std::string, std::string> Archive = {
    {"./2026-12-01/call 1.wav", "5551234#"},
    {"./2026-12-01/it's \"quoted\".wav", "*0#"},
    {"./2026-12-02/quiet.wav", ""},
    {"./2026-12-02/call 2.flac", "19"},
};
const std::string Broken = "./2026-12-02/broken.wav";

void WriteArchive(const fs::path& root)
{
    for (const auto& [name, keys] : Archive) {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        DtmfOptions tones;
        tones.sampleRate = 8000;
        const int format = path.extension() == ".flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        std::vector<std::int16_t> samples = keys.empty() ? GenerateNoise(1.0, -40, 3) : GenerateDtmf(keys, tones);
        if (!keys.empty()) {
            samples.resize(samples.size() + 1000, 0);
        }
        ASSERT_EQ(WriteSound(path, format, 8000, 1, samples), "") << name;
    }
    WriteAll(root / Broken, "RIFF and nothing of a sound file");
}

struct Farm {
    const char* name;
    // The pipeline, run in the archive's folder; TONEHARK is the program, and
    // LOGIN, where it stands, the farm's ssh login.
    std::string pipeline;
};

void PrintTo(const Farm& farm, std::ostream* os)
{
    *os << farm.name;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class ArchiveTest : public ::testing::TestWithParam<Farm> {};

TEST_P(ArchiveTest, EveryRecordingIsInTheCollectedLinesAndAFailureTellsInTheStatus)
{
    TempFolder folder;
    const fs::path archive = folder / "archive";
    WriteArchive(archive);
    PrivateSshServer server(folder / "ssh");
    std::string pipeline = Replaced(GetParam().pipeline, "TONEHARK", TONEHARK_PROGRAM);
    if (pipeline.find("LOGIN") != std::string::npos) {
        ASSERT_EQ(server.error(), "");
        pipeline = Replaced(pipeline, "LOGIN", server.login());
    }
    ProgramInput input;
    input.timeout = std::chrono::seconds(120);
    const ProgramRun run = RunProgram("/bin/sh", {"-c", "cd '" + archive.string() + "' && " + pipeline}, input);

    // parallel's status is the number of jobs that failed.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("tonehark: " + Broken + ": "), std::string::npos) << run.err;
    const auto objects = JsonLines(ReadAll(archive / "keys.jsonl"));
    std::map<std::string, std::string> keys;
    std::map<std::string, std::string> status;
    for (const QJsonObject& object : objects) {
        const std::string file = object["file"].toString().toStdString();
        if (object.contains("key")) {
            keys[file] += object["key"].toString().toStdString();
        } else {
            EXPECT_EQ(status.count(file), 0u) << file << " summed up twice";
            status[file] = object["status"].toString().toStdString();
            EXPECT_EQ(object["keys"].toInt(), static_cast<int>(keys[file].size())) << file;
        }
    }
    for (const auto& [name, sent] : Archive) {
        EXPECT_EQ(keys[name], sent) << name;
        EXPECT_EQ(status[name], "decoded") << name;
    }
    EXPECT_EQ(status[Broken], "failed");
    EXPECT_EQ(status.size(), Archive.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Farms, ArchiveTest,
    ::testing::Values(
        Farm{"AllCoresOfThisMachine",
             "find . \\( -name '*.wav' -o -name '*.flac' \\) -print0 |"
             " parallel -0 'TONEHARK -d --json {}; [ $? -le 1 ]' > keys.jsonl"},
        Farm{"MachinesOverSsh",
             "find . \\( -name '*.wav' -o -name '*.flac' \\) -print0 |"
             " parallel -0 --sshlogin '2/LOGIN' --transferfile {} --cleanup"
             " 'TONEHARK -d --json {}; [ $? -le 1 ]' > keys.jsonl"}),
    [](const ::testing::TestParamInfo<Farm>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
