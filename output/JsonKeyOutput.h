#pragma once

#include "analysis/KeySpans.h"
#include "output/KeyOutput.h"

#include <deque>
#include <optional>
#include <string>

namespace tonehark {

// Keys as JSON lines for programs (compact, members in the order of their
// names): one object
// a key and line,
//   {"end":1.393,"file":"call.wav","key":"5","start":1.254}
// with the times in seconds rounded to milliseconds; with `clock`, also
// "time", the wall-clock time at which a live input's key began
// (WallClockText). A key's object is
// written once its end is known (at its release, or where the recording or
// capture ended), in the order in which the keys were appended. "file" is
// the name as given ("-" for standard input), left out for a capture. A name
// that is not UTF-8 has each stray byte as U+FFFD there, and the exact bytes
// in "file_escaped", escaped as on standard error (\xff, \\, \n ...).
// After a recording's keys comes one line that sums it up, also when it
// held no key or could not be decoded:
//   {"duration":12.5,"file":"call.wav","keys":3,"status":"decoded"}
// "status" is "decoded" (read to its end), "failed" (with "error" saying
// why; its keys before the fault were written) or "stopped" (a signal ended
// the run); "duration" is the seconds of sound analysed.
class JsonKeyOutput : public KeyOutput {
public:
    explicit JsonKeyOutput(KeyStream& stream, bool clock = false);

    void begin(const std::string& file, InputKind kind) override;
    void arrived(std::int64_t sample, WallClock::time_point wall) override;
    void keyAppended(char key, std::int64_t at) override { keyAppendedOn(key, at, 0); }
    void keyAppendedOn(char key, std::int64_t at, int channel) override;
    void keyReleased(char key, std::int64_t at) override;
    void end(std::int64_t samples) override;
    void finished(const std::string& file, const RecordingSummary& summary) override;
    bool ok() const override { return Stream.ok(); }
    std::string writeError() const override { return Stream.error(); }

private:
    void writeEnded();

    KeyStream& Stream;
    std::string File;
    bool Named = false;
    KeySpans Spans;
    bool Clock;
    // When each key not yet written began by the wall clock, in the order
    // they were appended; the input came to ArrivedSample at ArrivedWall.
    std::deque<WallClock::time_point> Heard;
    std::int64_t ArrivedSample = 0;
    std::optional<WallClock::time_point> ArrivedWall;
};

}  // namespace tonehark
