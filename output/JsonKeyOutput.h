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
//
// A packet capture's keys each name their RTP stream and how they came:
//   {"end":1.393,"file":"call.pcap","key":"5","start":1.254,
//    "stream":"192.0.2.10:40000>192.0.2.20:5004 0x1a2b3c4d",
//    "time":"2025-03-14T14:09:26.535Z","via":"both",
//    "event_start":1.25,"event_end":1.41,"volume":-10,"ended":true,
//    "low_hz":770.1,"high_hz":1335.8,...}
// with "start" and "end" in seconds from the capture's first packet (where
// the tones were heard; for "event", where it was sent), "time" the capture
// time (UTC) of the packet that carried its start, and the event's own
// times, volume (dBm0) and whether its end packet came where one was sent;
// a key heard ("tones", "both") has its measures and verdict as above.
// Each stream is summed up as it ends ("codec", "packets", "lost",
// "duplicates", "start", "duration", "keys", the keys of "tones" and of
// "events" where it carried that kind, "encrypted", "unread"), and the
// capture as a recording is, with "streams" and "packets".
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
    void streamKey(const StreamId& stream, const std::string& codec, const StreamKey& key) override;
    void streamEnded(const StreamSummary& summary) override;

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
