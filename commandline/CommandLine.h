#pragma once

#include "recordings/RawFormat.h"

#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// What the command line asks for.
enum class RunMode { Window, Decode, Listen, ListDevices, Help, Version };

struct CommandLine {
    RunMode mode = RunMode::Window;
    // Why the command line cannot be run (one line); empty when it can.
    std::string problem;
    bool times = false;
    bool json = false;
    std::vector<std::string> files;  // the recordings, as given
    std::optional<RawFormat> raw;
    std::optional<std::string> device;  // the input to listen to, as given
};

// The program's command line, read with Qt's parser and no window code
// (arguments are taken as bytes and given back unchanged):
//   tonehark [Qt's window options]                the window
//   tonehark -d|--decode [--times|--json] [--raw --rate HZ [--encoding ENC]
//            [--channels N]] FILE...              decodes recordings
//   tonehark -l|--listen [--device NAME] [--times|--json]
//   tonehark --list-devices, -h|--help, -v|--version
// Qt's own window options (-platform, -display, -style ...) are known, so
// that they are taken in the window's mode and refused in the others.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tonehark
