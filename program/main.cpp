// Tonehark: listens to a sound card's input and decodes DTMF key tones live,
// in its window or without one (--listen), or decodes recordings from the
// command line (--decode).
//
// This program reads the command line and runs the commands itself, with no
// window code loaded, so that a decoding costs little more than its sound;
// for the window it becomes the window program (WindowMain.cpp).

#include "commandline/CommandLine.h"
#include "commandline/RunCommand.h"
#include "program/WindowStart.h"

#include <algorithm>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const bool inputClosed = tonehark::HoldClosedStandardStreams();
    // The arguments are taken as the bytes they are.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const tonehark::CommandLine command = tonehark::ParseCommandLine(arguments);
    if (!command.problem.empty()) {
        return tonehark::Usage(command.problem);
    }
    if (command.mode == tonehark::RunMode::Window) {
        return tonehark::StartWindow(argv);
    }
    return tonehark::RunCommand(command, inputClosed);
}
