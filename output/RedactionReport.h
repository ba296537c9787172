#pragma once

#include "output/KeyOutput.h"

#include <optional>
#include <string>

namespace tonehark {

// A stretch that a redacted copy silenced: a key, or a press that nearly
// made one, with the margin around it, in seconds of the recording.
struct MutedPress {
    char key = 0;
    bool nearMiss = false;     // a press that nearly made a key, not a key
    int channel = 0;          // the channel that heard it (1 for the first); 0: not told
    std::optional<int> stream;  // the container's stream, where it has several of sound
    double start = 0;
    double end = 0;
};

// How the redaction of one recording ended.
struct RedactionSummary {
    double seconds = 0;     // of sound analysed
    std::size_t muted = 0;  // stretches silenced
    std::string error;      // why it failed; empty when the copy was written
    bool stopped = false;   // a signal ended it before the copy was written
};

// The redaction of recordings as JSON lines, as JsonKeyOutput writes keys:
// one object each stretch silenced,
//   {"channel":1,"end":1.413,"file":"call.wav","key":"5","start":1.234}
//   {"channel":2,"end":3.02,"file":"call.wav","rejected":"8","start":2.9}
// ("rejected" for a press that nearly made a key, so that select(.key)
// still picks the keys), then one that sums the recording up:
//   {"duration":12.5,"file":"call.wav","muted":2,"output":"clean.wav","status":"redacted"}
// "status" is "redacted", "failed" (with "error"; no copy was written) or
// "stopped". Names are given as for JsonKeyOutput ("-" for standard input
// and output).
class RedactionReport {
public:
    explicit RedactionReport(KeyStream& stream) : Stream(stream) {}

    void muted(const std::string& file, const MutedPress& press);
    void finished(const std::string& file, const std::string& output, const RedactionSummary& summary);
    bool ok() const { return Stream.ok(); }

private:
    KeyStream& Stream;
};

}  // namespace tonehark
