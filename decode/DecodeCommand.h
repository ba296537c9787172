#pragma once

#include "decode/ProgressMeter.h"

#include <ostream>
#include <string>
#include <vector>

namespace tonehark {

struct DecodeOptions {
    // One line per key, "seconds<TAB>key", in place of one line per file.
    bool times = false;
    // Standard input was closed when the program started: "-" is refused.
    bool standardInputClosed = false;
};

// The exit status of a decoding run.
enum DecodeStatus : int {
    KeysDecoded = 0,  // at least one key, and no error
    NoKeys = 1,       // every recording decoded, but not one key in them
    DecodeFailed = 2, // at least one recording could not be decoded
};

// Decodes the recordings one after the other ("-" stands for standard input)
// and prints their keys to `out`: each recording's keys on one line, or with
// `times` one line per key; with several recordings each line begins with
// the recording's name and ": ". Each failure is one line on `err` that
// names the recording and the cause; it does not stop the others. Names and
// causes are shown Printable(). Returns the exit status.
int RunDecode(const std::vector<std::string>& files, const DecodeOptions& options, std::ostream& out,
              std::ostream& err, ProgressMeter& progress);

}  // namespace tonehark
