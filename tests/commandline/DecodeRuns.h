#pragma once

// The decode mode of the built program run as a user runs it, on recordings
// that the tests write with libsndfile from the tone generator.

#include "tests/support/RunProgram.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::testing {

// `tonehark --decode ARGS...`
ProgramRun Decode(const std::vector<std::string>& args, const ProgramInput& input = {});

// Standard input that is a pipe carrying `bytes`.
ProgramInput StandardInput(const std::string& bytes);
// Standard input that is a pipe carrying the file's bytes, read as they are
// written, so that the test holds none of a large file in memory (the
// program's peak memory counts the test's at the time it started).
ProgramInput StandardInputFrom(const std::filesystem::path& file);

// `keys` at `rate` as a phone sends them (each 100 ms of tone after 100 ms
// of silence, each tone at `dbfs`), and `tailSeconds` of silence after the
// last, in which it is judged.
std::vector<std::int16_t> KeysAndSilence(const std::string& keys, int rate, double tailSeconds, double dbfs = -12);

// A key sequence written at some rate, and when each key starts.
struct Recording {
    std::string keys;
    std::vector<double> starts;  // seconds
};

// Writes the keys in random order as 100 ms tones with 100 ms pauses. With
// two channels the keys sound on the left and line noise on the right, as
// a call recorder keeps the two parties.
Recording WriteKeys(const std::filesystem::path& path, int format, int rate, int channels, unsigned seed);

}  // namespace tonehark::testing
