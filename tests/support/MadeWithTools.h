#pragma once

// Recordings made as users' tools make them: with Debian's ffmpeg and sox
// from a WAV that the test writes, and AMR-WB (which neither of them
// encodes) with the VisualOn encoder that Debian packages, as a phone's
// voice recorder writes it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::testing {

// Where a program is installed; empty when it is not.
std::string InstalledProgram(const std::string& name);

// `ffmpeg ARGS OUT` (ARGS with their -i INPUT) and the bytes of OUT, whose
// extension tells ffmpeg the container when ARGS do not; empty, with a
// failure added, when ffmpeg failed.
std::string MadeWithFfmpeg(const std::vector<std::string>& args, const std::string& extension);
// The same into the file `out`, never held in memory; whether ffmpeg made it.
bool FfmpegWrites(const std::vector<std::string>& args, const std::filesystem::path& out);
// `sox INPUT ARGS OUT` and the bytes of OUT.
std::string MadeWithSox(const std::filesystem::path& input, const std::vector<std::string>& args,
                        const std::string& extension);

// 16 kHz mono samples as an AMR-WB file ("#!AMR-WB\n" and its frames) at
// 23.85 kbit/s.
std::string AmrWideband(const std::vector<std::int16_t>& samples);

// Where the `index`-th frame of an AMR file (narrowband or wideband) begins:
// its first byte, which tells its type; 0 when it has fewer frames.
std::size_t AmrFrameAt(const std::string& bytes, std::size_t index);

}  // namespace tonehark::testing
