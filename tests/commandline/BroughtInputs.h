#pragma once

// What the table of recordings and pipes as users bring them works with:
// the keys it sends, their samples and headers as the tools that write them
// (arecord, sox, libsndfile) lay them out, and runs of the program on the
// same bytes as a file and through a pipe.

#include "tests/support/MadeWithTools.h"
#include "tests/support/RunProgram.h"

#include <QJsonObject>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tonehark::testing::brought {

// The keys every row sends.
inline const std::string Keys = "147*";

// The keys at `rate`, each 100 ms with 100 ms of silence before it, and
// 300 ms of silence after the last.
std::vector<std::int16_t> KeySamples(int rate);

std::string SampleBytes(const std::vector<std::int16_t>& samples, bool bigEndian);

std::uint32_t Field(const std::string& bytes, std::size_t at, bool bigEndian);

void SetField(std::string& bytes, std::size_t at, std::uint32_t value, bool bigEndian);

// Where a program is installed; empty when it is not.
inline std::string Installed(const std::string& name)
{
    return InstalledProgram(name);
}

// The keys at 8 kHz as sox writes them to a pipe in `type` (wav, au): it
// cannot go back to fill in the length, and leaves a placeholder.
std::string SoxOnAPipe(const std::string& type);

// The keys at 8 kHz behind the header that arecord writes to a pipe for a
// recording of no set length, in `type` (wav, au).
std::string ArecordOnAPipe(const std::string& type);

// A recording of the keys as libsndfile writes it.
std::string Written(int format, int rate);

std::string Renamed(std::string err, const std::string& name);

// `tonehark -d ARGS` on the bytes as a file and through a pipe: both give
// the same answer. Returns the pipe's run.
ProgramRun SameFromFileAndPipe(const std::string& bytes, std::vector<std::string> args = {});

// Keys and status 0, or status 2 and one line that says why.
void KeysOrOneLineWhy(const ProgramRun& run);

std::vector<QJsonObject> KeyObjects(const std::string& out);

// The program's peak memory decoding a short recording: mostly the
// libraries it maps (more under the sanitizers).
long BaselinePeakKilobytes();

// The bytes that process `pid` has read so far.
long long BytesRead(pid_t pid);

}  // namespace tonehark::testing::brought
