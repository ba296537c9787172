#include "program/WindowStart.h"

#include "commandline/CommandLine.h"
#include "output/Printable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#ifndef TONEHARK_WINDOW_FROM_BINARY
#error "TONEHARK_WINDOW_FROM_BINARY must be defined by the build"
#endif

namespace tonehark {

namespace {

constexpr int CannotStart = 2;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The window program: beside this program in the build, or where the
// package installs it, relative to this program's own place.
std::filesystem::path WindowProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path here = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path beside = here / "tonehark-window";
    if (::access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return (here / TONEHARK_WINDOW_FROM_BINARY).lexically_normal();
}

}  // namespace

bool DisplayFound(const std::string& platformOption, bool displayOption)
{
    std::string platform = platformOption.empty() ? Environment("QT_QPA_PLATFORM") : platformOption;
    // "xcb:option=value" and "wayland;xcb" (fallbacks): the first name.
    platform = platform.substr(0, platform.find_first_of(":;"));
    const bool x11 = displayOption || !Environment("DISPLAY").empty();
    if (platform.empty()) {
        return x11 || !Environment("WAYLAND_DISPLAY").empty();
    }
    return platform != "xcb" || x11;
}

int StartWindow(char* argv[])
{
    std::vector<std::string> arguments;
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments.emplace_back(*argument);
    }
    const Arguments given = ReadArguments(arguments, true);
    if (!DisplayFound(given.value("platform"), given.isSet("display"))) {
        std::cerr << "tonehark: no display: use --decode or --listen, or set DISPLAY / WAYLAND_DISPLAY\n";
        return CannotStart;
    }
    const std::filesystem::path program = WindowProgram();
    ::execv(program.c_str(), argv);
    std::cerr << "tonehark: the window cannot start: " << Printable(program.string()) << ": " << std::strerror(errno)
              << '\n';
    return CannotStart;
}

}  // namespace tonehark
