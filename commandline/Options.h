#pragma once

#include <span>
#include <string>

namespace tonehark {

// One option of the command line: its long name (taken with one dash or
// two), its letter if it has one, the name of its value if it takes one, and
// its line of help.
struct Option {
    const char* name;
    char letter;  // 0: none
    const char* value;  // nullptr: takes no value
    const char* help;
};

// The options that the program takes, in the order the help lists them.
std::span<const Option> ProgramOptions();

// The options that the window's toolkit takes (on Linux, and on its X11
// platform), with or without a value. They are known so that they can be
// told from mistakes, taken in the window's mode and refused in the others.
std::span<const Option> WindowToolkitOptions();

// The help: the usage line, what the program does, its options, its
// argument, the encodings of --raw and the exit statuses.
std::string HelpText();

}  // namespace tonehark
