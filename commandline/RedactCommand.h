#pragma once

#include "output/RedactionReport.h"
#include "recordings/RawFormat.h"
#include "recordings/StopRequest.h"

#include <optional>
#include <ostream>
#include <string>

namespace tonehark {

struct RedactOptions {
    std::string input;   // the recording; "-" for standard input
    std::string output;  // where the copy goes; "-" for standard output
    // Silence this much before each key and after it, beyond its tones.
    double marginMs = DefaultMarginMs;
    static constexpr double DefaultMarginMs = 20;
    std::optional<RawFormat> raw;  // the recording's samples come without a header
    // Standard input was closed when the program started: "-" is refused.
    bool standardInputClosed = false;
};

// Writes a copy of the recording in which every key, and every press that
// nearly made one (both tones of a key for 15 ms or more, judged no key),
// is silenced from where its tones began to where they ended, widened by
// the margin, on every channel (a key heard on one may echo on the other);
// everything else stays as it was (WriteRedactedCopy). Every stream of
// sound of a container is analysed, and the stretches of all silenced in
// each. A recording that cannot be decoded whole gets no copy: what lay
// behind the fault could not be heard.
//
// The copy is never written over the recording (that is refused, also
// where two names lead to one file); it is written into a new file beside
// the output, which takes the output's name once it is complete, so that a
// failure or a signal leaves no output. Standard input is kept in a
// temporary file while it is analysed, and the copy for standard output is
// written whole before it goes out.
//
// `report`, if given, hears of each stretch silenced and of the outcome
// (JSON lines); a failure is one line on `err` that names the recording
// and the cause. Returns the exit status: 0 when the copy was written with
// something silenced, 1 when there was nothing to silence, 2 when it
// failed, 128 and the signal's number when a signal ended it.
int RunRedact(const RedactOptions& options, RedactionReport* report, std::ostream& err,
              const StopRequest* stop = nullptr);

}  // namespace tonehark
