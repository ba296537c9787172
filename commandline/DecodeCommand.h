#pragma once

#include "output/KeyOutput.h"
#include "output/ProgressMeter.h"
#include "recordings/RawFormat.h"
#include "recordings/StopRequest.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tonehark {

struct DecodeOptions {
    // Standard input was closed when the program started: "-" is refused.
    bool standardInputClosed = false;
    // The recordings are headerless samples laid out so.
    std::optional<RawFormat> raw;
    // Only this channel of each recording is analysed (1 for the first);
    // 0: each channel apart.
    int channel = 0;
    // The stream of each recording analysed (as ffprobe numbers them); -1:
    // its default stream of sound.
    int stream = -1;
};

// What follows the report of a recording whose format is not recognised:
// how to read samples that come without a header.
inline constexpr const char* HeaderlessHint = ": samples without a header are read with --raw --rate HZ";

// The exit status of a decoding run.
enum DecodeStatus : int {
    KeysDecoded = 0,  // at least one key, and no error
    NoKeys = 1,       // every recording decoded, but not one key in them
    DecodeFailed = 2, // at least one recording could not be decoded
    KeysFailed = 3,   // a key failed the profile that `keys` judges by, and nothing else failed
    // Ended by a signal (the stop request's cause): 128 and its number.
    StoppedBySignal = 128,
};

// How many of the keys of the input in hand passed the profile that `keys`
// judges by: "7 of 8 keys pass itu-q24".
std::string TallyLine(const KeyOutput& keys);

// What the recording named `file` ("-": standard input) is: a regular file,
// or a stream (a pipe, a named pipe, a device) read as it comes. A name that
// cannot be looked at counts as a file; its reading says what is wrong.
InputKind InputKindOf(const std::string& file);

// Decodes the recordings one after the other ("-" stands for standard input)
// and hands their keys to `keys` as they are heard. Each failure is one line
// on `err` that names the recording and the cause (shown Printable()); it
// does not stop the others. When `stop` is made, the recording in hand ends
// with what was read of it, the others are left, and the status is 128 and
// the request's cause. Where `keys` judges the keys against a profile, a
// line after each recording tells how many of its keys passed it
// (TallyLine). Returns the exit status.
int RunDecode(const std::vector<std::string>& files, const DecodeOptions& options, KeyOutput& keys,
              std::ostream& err, ProgressMeter& progress, const StopRequest* stop = nullptr);

}  // namespace tonehark
