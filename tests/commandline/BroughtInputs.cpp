#include "tests/commandline/BroughtInputs.h"

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/PrivateAlsaConfig.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tonehark::testing::brought {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The keys at `rate`, each 100 ms with 100 ms of silence before it, and
// 300 ms of silence after the last.
std::vector<std::int16_t> KeySamples(int rate)
{
    return KeysAndSilence(Keys, rate, 0.2);
}

std::string SampleBytes(const std::vector<std::int16_t>& samples, bool bigEndian)
{
    std::string bytes;
    for (const std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes += static_cast<char>(bigEndian ? u >> 8 : u & 0xFF);
        bytes += static_cast<char>(bigEndian ? u & 0xFF : u >> 8);
    }
    return bytes;
}

std::uint32_t Field(const std::string& bytes, std::size_t at, bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * (bigEndian ? 3 - i : i));
    }
    return value;
}

void SetField(std::string& bytes, std::size_t at, std::uint32_t value, bool bigEndian)
{
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<char>(value >> (8 * (bigEndian ? 3 - i : i)));
    }
}

// The keys at 8 kHz as sox writes them to a pipe in `type` (wav, au): it
// cannot go back to fill in the length, and leaves a placeholder.
std::string SoxOnAPipe(const std::string& type)
{
    const ProgramRun run = RunProgram(Installed("sox"),
                                      {"-q", "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", "-L", "-",
                                       "-t", type, "-"},
                                      StandardInput(SampleBytes(KeySamples(8000), false)));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// The keys at 8 kHz behind the header that arecord writes to a pipe for a
// recording of no set length, in `type` (wav, au).
std::string ArecordOnAPipe(const std::string& type)
{
    const bool au = type == "au";
    ProgramProcess arecord(Installed("arecord"),
                           {"-q", "-D", "null", "-f", au ? "S16_BE" : "S16_LE", "-r", "8000", "-c", "1", "-t", type});
    EXPECT_EQ(arecord.error(), "");
    arecord.readUntil([](const ProgramRun& run) { return run.out.size() >= 64; }, 10s);
    arecord.signal(SIGTERM);
    const std::string out = arecord.finish(10s).out;
    if (out.size() < 64) {
        ADD_FAILURE() << "arecord wrote no header";
        return {};
    }
    // A WAV's header is 44 bytes; an AU's says how long it is.
    const std::size_t header = au ? Field(out, 4, true) : 44;
    return out.substr(0, header) + SampleBytes(KeySamples(8000), au);
}

// A recording of the keys as libsndfile writes it.
std::string Written(int format, int rate)
{
    TempFolder folder;
    EXPECT_EQ(WriteSound(folder / "keys", format, rate, 1, KeySamples(rate)), "");
    return ReadAll(folder / "keys");
}

std::string Renamed(std::string err, const std::string& name)
{
    for (std::size_t at = err.find(name); at != std::string::npos; at = err.find(name, at)) {
        err.replace(at, name.size(), "NAME");
    }
    return err;
}

// `tonehark -d ARGS` on the bytes as a file and through a pipe: both give
// the same answer. Returns the pipe's run.
ProgramRun SameFromFileAndPipe(const std::string& bytes, std::vector<std::string> args)
{
    TempFolder folder;
    const std::string file = (folder / "recording").string();
    WriteAll(file, bytes);
    args.push_back(file);
    const ProgramRun fromFile = Decode(args);
    args.back() = "-";
    const ProgramRun fromPipe = Decode(args, StandardInput(bytes));
    EXPECT_EQ(fromPipe.status, fromFile.status);
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_EQ(Renamed(fromPipe.err, "(standard input)"), Renamed(fromFile.err, file));
    return fromPipe;
}

// Keys and status 0, or status 2 and one line that says why.
void KeysOrOneLineWhy(const ProgramRun& run)
{
    if (run.status == 0) {
        EXPECT_EQ(run.out, Keys + "\n");
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tonehark: (standard input): ", 0), 0u) << run.err;
    }
}

std::vector<QJsonObject> KeyObjects(const std::string& out)
{
    std::vector<QJsonObject> keys;
    for (const QJsonObject& object : JsonLines(out)) {
        if (object.contains("key")) {
            keys.push_back(object);
        }
    }
    return keys;
}

// The program's peak memory decoding a short recording: mostly the
// libraries it maps (more under the sanitizers).
long BaselinePeakKilobytes()
{
    static const long peak = [] {
        const ProgramRun run = Decode({"-"}, StandardInput(CraftWav(8000, std::vector<std::int16_t>(8000, 0))));
        return run.peakKilobytes;
    }();
    return peak;
}

// The bytes that process `pid` has read so far.
long long BytesRead(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long long value = 0;
        io >> value;
        if (name == "rchar:") {
            return value;
        }
    }
    return 0;
}

}  // namespace tonehark::testing::brought
