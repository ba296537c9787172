#pragma once

#include "recordings/RawFormat.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// What the command line asks for.
enum class RunMode { Window, Decode, Redact, Listen, ListDevices, Help, Version };

struct CommandLine {
    RunMode mode = RunMode::Window;
    // Why the command line cannot be run (one line); empty when it can.
    std::string problem;
    bool times = false;
    bool json = false;
    bool clock = false;  // times by the wall clock
    // The silence after a key that ends a line of keys, in seconds (0:
    // none); unset: the default of each input.
    std::optional<double> gap;
    std::vector<std::string> files;  // the recordings, as given
    std::optional<RawFormat> raw;
    std::optional<std::string> device;  // the input to listen to, as given
    int channel = 0;  // the one channel decoded (1 for the first); 0: each apart
    bool measure = false;  // the table of the keys' measures
    bool explain = false;  // the presses that nearly made a key too
    std::optional<std::string> profile;  // the standard to judge the keys by, as given
    int stream = -1;  // the stream of a container decoded (from 0); -1: its default stream of sound
    std::string redacted;  // the recording that --redact copies, as given
    std::string output;    // where its copy goes, as given
    int marginMs = 20;     // silenced around each key beside its tones
};

// The program's command line, read with no window code (arguments are taken
// as bytes and given back unchanged):
//   tonehark [Qt's window options]                the window
//   tonehark -d|--decode [--times|--json [--clock]|--measure|--gap SECONDS]
//            [--profile NAME|FILE] [--explain] [--channel N] [--stream N]
//            [--raw --rate HZ [--encoding ENC] [--channels N]]
//            FILE...                                      decodes recordings
//   tonehark --redact IN -o|--out OUT [--margin MS] [--json] [--raw --rate HZ
//            [--encoding ENC] [--channels N]]        a copy with the keys silenced
//   tonehark -l|--listen [--device NAME] [--times|--json [--clock]|--measure|--gap SECONDS]
//            [--profile NAME|FILE] [--explain]
//   tonehark --list-devices, -h|--help, -v|--version
// Qt's own window options (-platform, -display, -style ...) are known, so
// that they are taken in the window's mode and refused in the others.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What the window leaves over once its toolkit has taken the options that
// are its own on this platform (an X11 option on another platform, say):
// why the window cannot take it, in one line; empty when it can.
std::string CheckWindowArguments(const std::vector<std::string>& arguments);

// The arguments as read, before they are checked against each other: the
// options given (by long name) with their last value, and the names.
struct Arguments {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
    std::string problem;  // an unknown option, a missing value: one line

    bool isSet(const std::string& name) const { return values.count(name) != 0; }
    std::string value(const std::string& name) const { return isSet(name) ? values.at(name) : std::string(); }
};
// With `withWindowOptions`, the toolkit's options are known too.
Arguments ReadArguments(const std::vector<std::string>& arguments, bool withWindowOptions);

}  // namespace tonehark
