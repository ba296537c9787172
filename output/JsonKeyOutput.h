#pragma once

#include "output/KeyOutput.h"
#include "output/KeyReports.h"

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
//
// Each key's object also holds what was measured of it: "low_hz" and
// "high_hz" (to 0.1 Hz), "low_error" and "high_error" (percent off nominal,
// to 0.01), "low_dbfs", "high_dbfs", "low_dbm0", "high_dbm0", "twist_db"
// and "snr_db" (to 0.1 dB), and "pause" (seconds since the channel's key
// before it ended; none for the first); with a profile, "verdict" ("pass"
// or "fail") and "faults" (the rules failed, by name). With `explain`, each
// press that nearly made a key is an object of its own, in the order of
// the starts, with "rejected" (its key) in place of "key", "rule", "value"
// and "limit" (its measure and the rule's, PressRejected), "reason" (in
// words, Explanation) and its measures.
class JsonKeyOutput : public KeyOutput {
public:
    explicit JsonKeyOutput(KeyStream& stream, bool clock = false, bool explain = false);

    void begin(const std::string& file, InputKind kind) override;
    void arrived(std::int64_t sample, WallClock::time_point wall) override;
    void keyAppended(char key, std::int64_t at) override { keyAppendedOn(key, at, 0); }
    void keyAppendedOn(char key, std::int64_t at, int channel) override;
    void keyReleased(char key, std::int64_t at) override;
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override;
    void pressRejected(const RejectedPress& press) override;
    void end(std::int64_t samples) override;
    void finished(const std::string& file, const RecordingSummary& summary) override;
    bool ok() const override { return Stream.ok(); }
    std::string writeError() const override { return Stream.error(); }

private:
    void writeReady();
    // When the sound at `at` was heard by the wall clock, where asked.
    std::optional<WallClock::time_point> heard(std::int64_t at) const;

    KeyStream& Stream;
    std::string File;
    bool Named = false;
    KeyReports Reports;
    bool Clock;
    bool Explain;
    // The input came to ArrivedSample at ArrivedWall.
    std::int64_t ArrivedSample = 0;
    std::optional<WallClock::time_point> ArrivedWall;
};

}  // namespace tonehark
