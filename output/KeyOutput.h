#pragma once

#include "analysis/KeyWindows.h"
#include "output/ProgressMeter.h"

#include <cstddef>
#include <cstdint>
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

private:
    std::ostream& Out;
    ProgressMeter* Progress;
    bool SharesTerminal;
};

// How the reading of one recording ended.
struct RecordingSummary {
    std::int64_t samples = 0;  // analysed, at 11,025 Hz
    std::size_t keys = 0;      // decoded from it
    std::string error;         // why it failed, or did not end; empty when decoded whole
    bool stopped = false;      // a signal ended it early
};

// Where the keys of a run go as they are heard: the keys of one recording
// after the other, or of one capture. Times are in samples at 11,025 Hz from
// the start of the recording or the capture.
class KeyOutput : public KeyListener {
public:
    // A recording begins: its name as given ("-" for standard input); empty
    // for a capture.
    virtual void begin(const std::string& file) = 0;
    // The recording or capture ended after `samples`: keys still sounding
    // end there, and an unfinished line is finished.
    virtual void end(std::int64_t samples) = 0;
    // The recording `file` is done with: decoded whole, ended by a signal,
    // or failed (the run reports a failure on standard error too). Comes
    // after end() where the recording was opened.
    virtual void finished(const std::string& file, const RecordingSummary& summary) = 0;
    // Whether everything so far was written.
    virtual bool ok() const = 0;
};

// Keys as text for people and line-based tools: a recording's keys on one
// line, each written as it is appended, or with `times` one line per key,
// written at once, "seconds<TAB>key" with two decimals and a full stop.
// With `named`, each line begins with the recording's name and ": ".
// Failures leave no trace here: they go to standard error.
class TextKeyOutput : public KeyOutput {
public:
    TextKeyOutput(KeyStream& stream, bool times, bool named);

    void begin(const std::string& file) override;
    void keyAppended(char key, std::int64_t at) override;
    void keyReleased(char /*key*/, std::int64_t /*at*/) override {}
    void end(std::int64_t samples) override;
    void finished(const std::string& /*file*/, const RecordingSummary& /*summary*/) override {}
    bool ok() const override { return Stream.ok(); }

private:
    KeyStream& Stream;
    bool Times;
    bool Named;
    std::string Prefix;
    bool LineOpen = false;
};

// A recording's name as the lines for people show it: escaped (Printable),
// "(standard input)" for "-".
std::string ShownName(const std::string& file);

// Seconds from samples at 11,025 Hz with two decimals and a full stop,
// whatever the locale says: the lines are read by programs.
std::string SecondsText(std::int64_t samples);

}  // namespace tonehark
