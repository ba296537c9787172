#pragma once

#include "analysis/KeyWindows.h"
#include "captures/StreamKeys.h"
#include "output/KeyReports.h"
#include "output/KeySequence.h"
#include "output/KeyTable.h"
#include "output/ProgressMeter.h"
#include "output/TimedKeys.h"
#include "profiles/Profile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace tonehark {

// Standard output as the keys go to it: whatever is written is flushed at
// once, whatever standard output is, and the progress line, if any, is
// taken off the terminal first, so that it never runs into a line of keys.
class KeyStream {
public:
    // `sharesTerminal`: standard output is a terminal, where the progress
    // line would be written over an unfinished line of keys.
    explicit KeyStream(std::ostream& out, ProgressMeter* progress = nullptr, bool sharesTerminal = false);

    // Writes and flushes `text`; `lineOpen` tells that it leaves a line
    // unfinished, during which no progress is shown on a shared terminal.
    void write(const std::string& text, bool lineOpen = false);
    // Whether everything so far was written.
    bool ok() const { return static_cast<bool>(Out); }
    // Why the first write that failed failed, in the system's words ("No
    // space left on device"); empty while all was written, or when the
    // stream did not say.
    std::string error() const;

private:
    std::ostream& Out;
    ProgressMeter* Progress;
    bool SharesTerminal;
    int Error = 0;  // errno of the first write that failed
};

// What a packet capture held, beside its keys.
struct CaptureCounts {
    std::size_t streams = 0;   // RTP streams
    std::uint64_t packets = 0; // all packets
    double seconds = 0;        // from its first packet to its last
};

// How the reading of one recording ended.
struct RecordingSummary {
    std::int64_t samples = 0;  // analysed, at 11,025 Hz
    std::size_t keys = 0;      // decoded from it
    std::string error;         // why it failed, or did not end; empty when decoded whole
    bool stopped = false;      // a signal ended it early
    std::optional<CaptureCounts> capture{};  // a packet capture's
};

// What an input of the run is, as the keys' lines treat it.
enum class InputKind {
    File,     // a recording in a regular file, read whole at any speed
    Stream,   // anything else read with --decode (a pipe, a device): read as it comes
    Capture,  // a sound input listened to (--listen)
};

// Where the keys of a run go as they are heard: the keys of one recording
// after the other, or of one capture. Times are in samples at 11,025 Hz from
// the start of the recording or the capture. A packet capture's keys come
// by stream instead (StreamListener), with their times in seconds.
class KeyOutput : public KeyListener, public StreamListener {
public:
    // An input begins: its name as given ("-" for standard input; empty for
    // a capture) and what it is.
    virtual void begin(const std::string& file, InputKind kind) = 0;
    // The input was opened and has `channels` channels; told before its
    // first key.
    virtual void opened(int /*channels*/) {}
    // The input has come to `sample` at the wall-clock time `wall`: the
    // keys told after this lie before it, and were heard that much earlier.
    virtual void arrived(std::int64_t /*sample*/, WallClock::time_point /*wall*/) {}
    // The input has been analysed up to `analysed` samples (every key that
    // began well before it has been told), as seen at `now`; told after
    // each piece of a recording and while a live input keeps its silence.
    virtual void waited(std::int64_t /*analysed*/, KeySequence::Clock::time_point /*now*/) {}
    // The recording or capture ended after `samples`: keys still sounding
    // end there, and a capture's unfinished line is finished.
    virtual void end(std::int64_t samples) = 0;
    // The recording `file` is done with: decoded whole, ended by a signal,
    // or failed (the run reports a failure on standard error too). Comes
    // after end() where the recording was opened, and finishes its line.
    virtual void finished(const std::string& file, const RecordingSummary& summary) = 0;
    // Whether everything so far was written, and why not.
    virtual bool ok() const = 0;
    virtual std::string writeError() const { return {}; }

    void streamKey(const StreamId& /*stream*/, const std::string& /*codec*/, const StreamKey& /*key*/) override {}
    void streamEnded(const StreamSummary& /*summary*/) override {}

    // Each key is judged against `profile` as it is written, where one is
    // given, and the verdicts of the input in hand counted.
    void judgeAgainst(const Profile* profile) { Judged = profile; }
    const Profile* profile() const { return Judged; }
    struct Tally {
        std::size_t passed = 0;
        std::size_t failed = 0;
    };
    const Tally& tally() const { return Counted; }

protected:
    // A new input: nothing judged yet.
    void resetTally() { Counted = {}; }
    // The verdict on a key with these figures, counted; none without a
    // profile.
    std::optional<ProfileVerdict> judge(const KeyFigures& figures);

private:
    const Profile* Judged = nullptr;
    Tally Counted;
};

// A verdict as the table and the explanations write it: "pass", or "fail:"
// and the faults.
std::string VerdictText(const ProfileVerdict& verdict);

// "cannot write the keys to standard output: CAUSE", with the cause that
// the output was given, if any.
std::string WriteFailure(const KeyOutput& keys);

// How TextKeyOutput writes the keys.
struct TextKeyFormat {
    // A table with the keys' measures (--measure), a row per key; its
    // columns tab-separated (for programs) or aligned (for a terminal).
    bool table = false;
    bool tabs = false;
    // The presses that nearly made a key as rows of the table too.
    bool explain = false;
    // The longest input's name as shown, for the table's first column.
    int nameWidth = 0;
    // One line per key with its time; otherwise a line per key sequence.
    bool times = false;
    // Each line begins with the input's name.
    bool named = false;
    // The times by the wall clock (a live input's), not in seconds.
    bool clock = false;
    // The silence after a key that ends its line: unset, DefaultGap on a
    // live input (a stream or a capture) and none in a recording file,
    // whose keys share one line; zero, none anywhere.
    std::optional<std::chrono::duration<double>> gap;

    // Long enough that a number dialled by hand stays on one line, short
    // enough that radio calls seconds apart get lines of their own.
    static constexpr std::chrono::seconds DefaultGap{3};
};

// Keys as text for people and line-based tools. With `table`, a header line
// and a row per key (TableHeader, TableCells), written once its end is
// known, and with `explain` a row per press that nearly made one, its
// verdict "no key: " and why (Explanation); the verdict column where a
// profile or `explain` is given. Otherwise, without times, the keys of a
// sequence on one line, each written as it is appended: a recording file's
// keys all on one line, a live input's a line per sequence (KeySequence),
// the line written once no key has followed for the gap. Every input has a
// line: one without keys an empty one, one that failed one that ends in
// " (failed)" (after its keys, if any); only one that a signal left unread
// has none. With `times`, one line per key,
// written at once, "seconds<TAB>key" with two decimals and a full stop, or
// the wall-clock time (WallClockText) in place of the seconds; where the
// input has more than one channel, a tab and the channel follow.
// With `named`, each line begins with the input's name and ":" (a space
// before what follows).
//
// A packet capture has a line per RTP stream, written when the stream
// ends: "192.0.2.10:40000 → 192.0.2.20:5004 PCMU ssrc 0x1a2b3c4d: 5551234#"
// ("(encrypted)" after the SSRC where it was SRTP). Where a stream carried
// both tones and events and they differ, each key that came only one way is
// marked so: "555[1 tones]234#", "[5 event]". With `times`, a line per key
// as it is known: "seconds<TAB>key<TAB>via<TAB>stream".
class TextKeyOutput : public KeyOutput {
public:
    TextKeyOutput(KeyStream& stream, const TextKeyFormat& format);

    void begin(const std::string& file, InputKind kind) override;
    void opened(int channels) override { Channels = channels; }
    void arrived(std::int64_t sample, WallClock::time_point wall) override;
    void waited(std::int64_t analysed, KeySequence::Clock::time_point now) override;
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
    // Ends the line in hand; when `failed`, marked so. An input that has
    // had no line gets one.
    void endLine(bool failed);
    // Writes the table's rows that are complete (and judges their keys).
    void writeRows();
    bool reporting() const { return Format.table || profile() != nullptr; }
    TableColumns columns() const;
    // When the key heard at `at` was heard, as its line shows it.
    std::string timeText(std::int64_t at) const;

    KeyStream& Stream;
    TextKeyFormat Format;
    std::string Prefix;
    InputKind Kind = InputKind::File;
    int Channels = 0;
    std::optional<KeySequence> Sequence;
    bool LineOpen = false;
    bool Lined = false;  // the input has had a line
    bool Ended = false;  // the input was opened and has ended
    std::int64_t ArrivedSample = 0;
    std::optional<WallClock::time_point> ArrivedWall;
    std::string Shown;  // the input's name in the table
    KeyReports Reports;
    bool HeaderWritten = false;
    // The keys of each stream of a capture, until it ends.
    std::map<StreamId, std::string> StreamLines;
};

// "192.0.2.10:40000 → 192.0.2.20:5004", as the lines for people show a
// stream's ends.
std::string StreamEnds(const StreamId& stream);

// A recording's name as the lines for people show it: escaped (Printable),
// "(standard input)" for "-".
std::string ShownName(const std::string& file);

// Seconds from samples at 11,025 Hz with two decimals (or `decimals`) and a
// full stop, whatever the locale says: the lines are read by programs.
std::string SecondsText(std::int64_t samples, int decimals = 2);

}  // namespace tonehark
