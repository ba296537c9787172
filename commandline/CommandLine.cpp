#include "commandline/CommandLine.h"

#include "commandline/Options.h"
#include "recordings/RawFormat.h"
#include "recordings/SoundInput.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

namespace {

// The streams a container may have, as --stream numbers them from 0.
constexpr int MostStreams = 65535;
// The most silenced around a key, beside its tones.
constexpr int MostMarginMs = 1000;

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

// A day: a longer silence is as good as none.
constexpr int MostGapSeconds = 86400;

// Seconds from 0 to `highest`, written as a decimal number with a full stop
// ("3", "0.5"), whatever the locale says.
std::optional<double> Seconds(const std::string& text, int highest)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value) || value < 0 || value > highest) {
        return std::nullopt;
    }
    return value;
}

// "-platform" or "-platform, -style": the toolkit's options given, as they
// are written, in the order the toolkit lists them.
std::string WindowOptionsGiven(const Arguments& given)
{
    std::string names;
    for (const Option& option : WindowToolkitOptions()) {
        if (given.isSet(option.name)) {
            names += (names.empty() ? "-" : ", -") + std::string(option.name);
        }
    }
    return names;
}

std::string ModeName(RunMode mode)
{
    switch (mode) {
    case RunMode::Decode: return "--decode";
    case RunMode::Redact: return "--redact";
    case RunMode::Listen: return "--listen";
    case RunMode::ListDevices: return "--list-devices";
    default: return "the window";
    }
}

// Which of --decode, --listen and --list-devices is given; a problem when
// more than one is.
std::optional<std::string> TakeMode(const Arguments& given, CommandLine& command)
{
    std::vector<RunMode> modes;
    if (given.isSet("decode")) modes.push_back(RunMode::Decode);
    if (given.isSet("redact")) modes.push_back(RunMode::Redact);
    if (given.isSet("listen")) modes.push_back(RunMode::Listen);
    if (given.isSet("list-devices")) modes.push_back(RunMode::ListDevices);
    if (modes.size() > 1) {
        return ModeName(modes[0]) + " and " + ModeName(modes[1]) + " cannot be given together";
    }
    command.mode = modes.empty() ? RunMode::Window : modes.front();
    return std::nullopt;
}

// --raw and what belongs to it.
std::optional<std::string> TakeRawFormat(const Arguments& given, CommandLine& command)
{
    if (!given.isSet("raw")) {
        for (const char* option : {"rate", "encoding", "channels"}) {
            if (given.isSet(option)) {
                return std::string("--") + option + " works only with --raw";
            }
        }
        return std::nullopt;
    }
    if (command.mode != RunMode::Decode && command.mode != RunMode::Redact) {
        return "--raw works only with --decode or --redact";
    }
    if (!given.isSet("rate")) {
        return "--raw needs --rate HZ: headerless samples do not tell their rate";
    }
    RawFormat raw;
    const std::string rate = given.value("rate");
    const auto sampleRate = WholeNumber(rate, LowestSampleRate, HighestSampleRate);
    if (!sampleRate) {
        return "--rate must be a whole number of Hz from " + std::to_string(LowestSampleRate) + " to " +
               std::to_string(HighestSampleRate) + ", not '" + rate + "'";
    }
    raw.sampleRate = *sampleRate;
    const std::string encoding =
        given.isSet("encoding") ? given.value("encoding") : std::string(DefaultRawEncoding);
    const auto known = RawEncoding(encoding);
    if (!known) {
        return "unknown --encoding '" + encoding + "': " + RawEncodingNames() + " are known";
    }
    raw.encoding = *known;
    if (given.isSet("channels")) {
        const std::string channels = given.value("channels");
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

// --redact and what belongs to it.
std::optional<std::string> TakeRedaction(const Arguments& given, CommandLine& command)
{
    if (command.mode != RunMode::Redact) {
        for (const char* option : {"out", "margin"}) {
            if (given.isSet(option)) {
                return std::string("--") + option + " works only with --redact";
            }
        }
        return std::nullopt;
    }
    command.redacted = given.value("redact");
    if (!given.isSet("out")) {
        return "--redact needs -o OUT: where the copy goes (- for standard output)";
    }
    command.output = given.value("out");
    if (command.redacted.empty() || command.output.empty()) {
        return "--redact and -o need a file's name (- for standard input and output)";
    }
    if (command.json && command.output == "-") {
        return "--json cannot be given with -o -: standard output carries the copy";
    }
    if (given.isSet("margin")) {
        const std::string margin = given.value("margin");
        const auto ms = WholeNumber(margin, 0, MostMarginMs);
        if (!ms) {
            return "--margin must be a whole number of milliseconds from 0 to " + std::to_string(MostMarginMs) + ", not '" +
                   margin + "'";
        }
        command.marginMs = *ms;
    }
    return std::nullopt;
}

std::optional<std::string> CheckCommand(const Arguments& given, CommandLine& command)
{
    if (auto problem = TakeMode(given, command)) {
        return problem;
    }
    const RunMode mode = command.mode;
    const std::string modeName = ModeName(mode);
    if (mode != RunMode::Window) {
        if (const std::string toolkit = WindowOptionsGiven(given); !toolkit.empty()) {
            return "options of the window's toolkit do not work with " + modeName + ": " + toolkit;
        }
    }
    command.times = given.isSet("times");
    command.json = given.isSet("json");
    command.clock = given.isSet("clock");
    command.measure = given.isSet("measure");
    command.explain = given.isSet("explain");
    if (given.isSet("profile")) {
        command.profile = given.value("profile");
    }
    for (const char* name : {"times", "json", "clock", "gap", "measure", "profile", "explain"}) {
        const bool redacting = mode == RunMode::Redact && std::string(name) == "json";
        if (given.isSet(name) && mode != RunMode::Decode && mode != RunMode::Listen && !redacting) {
            return std::string("--") + name + (std::string(name) == "json" ? " works only with --decode, --listen or --redact"
                                                                           : " works only with --decode or --listen");
        }
    }
    if (command.times && command.json) {
        return "--times and --json cannot be given together: the JSON objects hold the times";
    }
    if (command.measure && (command.times || command.json)) {
        return std::string("--measure does not go with ") + (command.times ? "--times" : "--json") +
               (command.times ? ": the table holds the times" : ": the JSON objects hold the measures");
    }
    if (command.explain && command.times) {
        return "--explain does not go with --times: it tells its presses in the table (--measure) or in JSON";
    }
    // The presses that nearly made a key are told as rows of the table.
    if (command.explain && !command.json) {
        command.measure = true;
    }
    if (command.clock && !command.times && !command.json && !command.measure) {
        return "--clock works only with --times, --json or --measure: it tells the time of each key";
    }
    if (given.isSet("gap")) {
        if (command.times || command.json || command.measure) {
            return std::string("--gap does not go with ") +
                   (command.times ? "--times" : command.json ? "--json" : given.isSet("measure") ? "--measure" : "--explain") +
                   ": each key has a line of its own";
        }
        const std::string gap = given.value("gap");
        command.gap = Seconds(gap, MostGapSeconds);
        if (!command.gap) {
            return "--gap must be seconds from 0 to " + std::to_string(MostGapSeconds) + " (0: no gap), not '" + gap +
                   "'";
        }
    }
    if (auto problem = TakeRawFormat(given, command)) {
        return problem;
    }
    if (given.isSet("channel")) {
        if (mode != RunMode::Decode) {
            return "--channel works only with --decode";
        }
        const std::string channel = given.value("channel");
        const auto number = WholeNumber(channel, 1, MostRawChannels);
        if (!number) {
            return "--channel must be a whole number from 1 to " + std::to_string(MostRawChannels) + ", not '" +
                   channel + "'";
        }
        command.channel = *number;
    }
    if (given.isSet("stream")) {
        if (mode != RunMode::Decode) {
            return "--stream works only with --decode";
        }
        if (command.raw) {
            return "--stream works only without --raw: headerless samples are one stream";
        }
        const std::string stream = given.value("stream");
        const auto number = WholeNumber(stream, 0, MostStreams);
        if (!number) {
            return "--stream must be a whole number from 0 to " + std::to_string(MostStreams) + ", not '" + stream + "'";
        }
        command.stream = *number;
    }
    if (given.isSet("device")) {
        if (mode != RunMode::Listen) {
            return "--device works only with --listen";
        }
        command.device = given.value("device");
    }

    if (auto problem = TakeRedaction(given, command)) {
        return problem;
    }

    command.files = given.positional;
    if (mode == RunMode::Decode && command.files.empty()) {
        return "--decode needs at least one FILE (- for standard input)";
    }
    if (mode != RunMode::Decode && !command.files.empty()) {
        std::string files;
        for (const std::string& name : command.files) {
            files += (files.empty() ? "" : " ") + name;
        }
        return mode == RunMode::Window ? "recordings are decoded only with --decode: " + files
                                       : modeName + " takes no FILE: " + files;
    }
    return std::nullopt;
}

// "Unknown option '-x.wav'", as typed; one that looks like a file's name
// (a full stop or a slash in it) with how to name such a file.
std::string UnknownOption(const std::string& typed)
{
    std::string problem = "Unknown option '" + typed + "'";
    if (typed.find_first_of("./") != std::string::npos) {
        problem += ": for a file of that name, write ./" + typed + " or -- " + typed;
    }
    return problem;
}

}  // namespace

Arguments ReadArguments(const std::vector<std::string>& arguments, bool withWindowOptions)
{
    // getopt_long_only reads the options as Qt's programs write them: one
    // dash or two before a long name (-platform, --decode), a letter alone
    // for the short ones (-d), a value after a space or an equals sign, and
    // "--" before names that look like options. It reorders its copy of the
    // arguments, so that the names come last, in the order given.
    std::vector<Option> known(ProgramOptions().begin(), ProgramOptions().end());
    if (withWindowOptions) {
        known.insert(known.end(), WindowToolkitOptions().begin(), WindowToolkitOptions().end());
    }
    std::vector<option> table;
    std::string letters = ":";  // ':' first: a missing value is told apart
    for (std::size_t i = 0; i < known.size(); ++i) {
        const int code = 256 + static_cast<int>(i);
        table.push_back({known[i].name, known[i].value != nullptr ? required_argument : no_argument, nullptr, code});
        if (known[i].letter != 0) {
            letters += known[i].letter;
            if (known[i].value != nullptr) {
                letters += ':';
            }
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> copies{"tonehark"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies) {
        argv.push_back(copy.data());
    }
    argv.push_back(nullptr);

    Arguments given;
    const auto named = [&](int code) -> const Option* {
        if (code >= 256 && code < 256 + static_cast<int>(known.size())) {
            return &known[static_cast<std::size_t>(code - 256)];
        }
        for (const Option& option : known) {
            if (option.letter != 0 && option.letter == code) {
                return &option;
            }
        }
        return nullptr;
    };
    // The argument that getopt took last, as the user wrote it, without its
    // value.
    const auto lastArgument = [&] {
        const std::string text = optind > 0 && argv[static_cast<std::size_t>(optind - 1)] != nullptr
                                     ? argv[static_cast<std::size_t>(optind - 1)]
                                     : "";
        return text.substr(0, text.find('='));
    };
    // The argument that holds the unknown letter `letter` after a known one
    // ("-dx"): the one getopt took last if it ended there, or else the one
    // it is still reading.
    const auto argumentWithLetter = [&](char letter) {
        const auto shortOptions = [&](int at) {
            const char* text = at > 0 && at < static_cast<int>(argv.size()) ? argv[static_cast<std::size_t>(at)] : nullptr;
            return text != nullptr && text[0] == '-' && text[1] != '-' && text[1] != '\0' ? std::string(text)
                                                                                         : std::string();
        };
        const std::string last = shortOptions(optind - 1);
        if (!last.empty() && last.back() == letter) {
            return last;
        }
        const std::string reading = shortOptions(optind);
        return reading.empty() ? std::string("-") + letter : reading;
    };
    optind = 0;  // a new scan, from the first argument
    opterr = 0;  // the reports are ours
    const int count = static_cast<int>(argv.size()) - 1;
    for (int code; (code = getopt_long_only(count, argv.data(), letters.c_str(), table.data(), nullptr)) != -1;) {
        if (!given.problem.empty()) {
            continue;
        }
        if (code == ':') {
            const Option* option = named(optopt);
            given.problem = "Missing value after '" + (option ? "--" + std::string(option->name) : lastArgument()) + "'";
        } else if (code == '?') {
            if (const Option* option = optopt != 0 ? named(optopt) : nullptr) {
                // "--times=3": a value given to an option that takes none.
                given.problem = "Unexpected value after '--" + std::string(option->name) + "'";
            } else {
                given.problem = UnknownOption(optopt != 0 ? argumentWithLetter(static_cast<char>(optopt)) : lastArgument());
            }
        } else if (const Option* option = named(code)) {
            given.values[option->name] = optarg != nullptr ? optarg : "";
        }
    }
    for (int i = optind; i < count; ++i) {
        given.positional.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return given;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    const Arguments given = ReadArguments(arguments, true);
    if (!given.problem.empty()) {
        command.problem = given.problem;
    } else if (given.isSet("help")) {
        command.mode = RunMode::Help;
    } else if (given.isSet("version")) {
        command.mode = RunMode::Version;
    } else if (auto problem = CheckCommand(given, command)) {
        command.problem = *problem;
    }
    return command;
}

std::string CheckWindowArguments(const std::vector<std::string>& arguments)
{
    const Arguments given = ReadArguments(arguments, false);
    if (!given.problem.empty()) {
        return given.problem;
    }
    if (!given.positional.empty()) {
        std::string files;
        for (const std::string& name : given.positional) {
            files += (files.empty() ? "" : " ") + name;
        }
        return "recordings are decoded only with --decode: " + files;
    }
    return {};
}

}  // namespace tonehark
