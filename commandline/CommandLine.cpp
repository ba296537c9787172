#include "commandline/CommandLine.h"

#include "commandline/Options.h"
#include "recordings/SoundInput.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

namespace {

// A whole number from `lowest` to `highest`, written in decimal digits only.
std::optional<int> WholeNumber(const std::string& text, int lowest, int highest)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// "-platform" or "-platform, -style": the names as Qt's options are written.
std::string WindowOptionsGiven(const Options& options)
{
    std::string given;
    for (const QCommandLineOption& option : options.windowOptions) {
        if (options.isSet(option)) {
            given += (given.empty() ? "-" : ", -") + Bytes(option.names().constFirst());
        }
    }
    return given;
}

std::string ModeName(RunMode mode)
{
    switch (mode) {
    case RunMode::Decode: return "--decode";
    case RunMode::Listen: return "--listen";
    case RunMode::ListDevices: return "--list-devices";
    default: return "the window";
    }
}

// Which of --decode, --listen and --list-devices is given; a problem when
// more than one is.
std::optional<std::string> TakeMode(const Options& options, CommandLine& command)
{
    std::vector<RunMode> modes;
    if (options.isSet(options.decode)) modes.push_back(RunMode::Decode);
    if (options.isSet(options.listen)) modes.push_back(RunMode::Listen);
    if (options.isSet(options.listDevices)) modes.push_back(RunMode::ListDevices);
    if (modes.size() > 1) {
        return ModeName(modes[0]) + " and " + ModeName(modes[1]) + " cannot be given together";
    }
    command.mode = modes.empty() ? RunMode::Window : modes.front();
    return std::nullopt;
}

// --raw and what belongs to it.
std::optional<std::string> TakeRawFormat(const Options& options, CommandLine& command)
{
    if (!options.isSet(options.raw)) {
        for (const QCommandLineOption* option : {&options.rate, &options.encoding, &options.channels}) {
            if (options.isSet(*option)) {
                return "--" + Bytes(option->names().constFirst()) + " works only with --raw";
            }
        }
        return std::nullopt;
    }
    if (command.mode != RunMode::Decode) {
        return "--raw works only with --decode";
    }
    if (!options.isSet(options.rate)) {
        return "--raw needs --rate HZ: headerless samples do not tell their rate";
    }
    RawFormat raw;
    const std::string rate = Bytes(options.parser.value(options.rate));
    const auto sampleRate = WholeNumber(rate, LowestSampleRate, HighestSampleRate);
    if (!sampleRate) {
        return "--rate must be a whole number of Hz from " + std::to_string(LowestSampleRate) + " to " +
               std::to_string(HighestSampleRate) + ", not '" + rate + "'";
    }
    raw.sampleRate = *sampleRate;
    const std::string encoding =
        options.isSet(options.encoding) ? Bytes(options.parser.value(options.encoding)) : std::string(DefaultRawEncoding);
    const auto known = RawEncoding(encoding);
    if (!known) {
        return "unknown --encoding '" + encoding + "': " + RawEncodingNames() + " are known";
    }
    raw.encoding = *known;
    if (options.isSet(options.channels)) {
        const std::string channels = Bytes(options.parser.value(options.channels));
        const auto count = WholeNumber(channels, 1, MostRawChannels);
        if (!count) {
            return "--channels must be a whole number from 1 to " + std::to_string(MostRawChannels) + ", not '" +
                   channels + "'";
        }
        raw.channels = *count;
    }
    command.raw = raw;
    return std::nullopt;
}

std::optional<std::string> CheckCommand(const Options& options, CommandLine& command)
{
    if (auto problem = TakeMode(options, command)) {
        return problem;
    }
    const RunMode mode = command.mode;
    const std::string modeName = ModeName(mode);
    if (mode != RunMode::Window) {
        if (const std::string given = WindowOptionsGiven(options); !given.empty()) {
            return "options of the window's toolkit do not work with " + modeName + ": " + given;
        }
    }
    command.times = options.isSet(options.times);
    command.json = options.isSet(options.json);
    for (const auto& [set, name] : {std::pair{command.times, "--times"}, std::pair{command.json, "--json"}}) {
        if (set && mode != RunMode::Decode && mode != RunMode::Listen) {
            return std::string(name) + " works only with --decode or --listen";
        }
    }
    if (command.times && command.json) {
        return "--times and --json cannot be given together: the JSON objects hold the times";
    }
    if (auto problem = TakeRawFormat(options, command)) {
        return problem;
    }
    if (options.isSet(options.device)) {
        if (mode != RunMode::Listen) {
            return "--device works only with --listen";
        }
        command.device = Bytes(options.parser.value(options.device));
    }

    const QStringList names = options.parser.positionalArguments();
    for (const QString& name : names) {
        command.files.push_back(Bytes(name));
    }
    if (mode == RunMode::Decode && names.isEmpty()) {
        return "--decode needs at least one FILE (- for standard input)";
    }
    if (mode != RunMode::Decode && !names.isEmpty()) {
        const std::string files = Bytes(names.join(QLatin1Char(' ')));
        return mode == RunMode::Window ? "recordings are decoded only with --decode: " + files
                                       : modeName + " takes no FILE: " + files;
    }
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    Options options(true);
    if (!options.parser.parse(Arguments(arguments))) {
        command.problem = ParserError(options.parser, Bytes);
    } else if (options.isSet(options.help)) {
        command.mode = RunMode::Help;
    } else if (options.isSet(options.version)) {
        command.mode = RunMode::Version;
    } else if (auto problem = CheckCommand(options, command)) {
        command.problem = *problem;
    }
    return command;
}

}  // namespace tonehark
