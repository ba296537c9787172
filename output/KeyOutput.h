#pragma once

#include "analysis/KeyWindows.h"
#include "output/ProgressMeter.h"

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
    // The recording `file` could not be decoded, or not to its end (after
    // end() then); the run reports it on standard error too.
    virtual void failed(const std::string& file, const std::string& error) = 0;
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
    void failed(const std::string& /*file*/, const std::string& /*error*/) override {}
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
