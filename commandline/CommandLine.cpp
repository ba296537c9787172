#include "commandline/CommandLine.h"

#include "capture/alsa/AlsaWaveIn.h"
#include "commandline/DecodeCommand.h"
#include "commandline/DeviceNames.h"
#include "commandline/ListenCommand.h"
#include "output/JsonKeyOutput.h"
#include "output/Printable.h"
#include "recordings/SoundInput.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef TONEHARK_VERSION
#error "TONEHARK_VERSION must be defined by the build"
#endif

namespace tonehark {

namespace {

constexpr int UsageError = 2;

// The options that Qt takes for the window (QGuiApplication and
// QApplication on Linux, and its X11 platform), with or without a value.
// They are known here so that they can be told from mistakes, and refused
// where there is no window. Qt also takes them with two dashes.
struct WindowOption {
    const char* name;
    bool takesValue;
};
constexpr std::array<WindowOption, 24> WindowOptions{{
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},    {"qwindowicon", true},   {"qwindowtitle", true},
    {"reverse", false},      {"session", true},            {"style", true},         {"stylesheet", true},
    {"widgetcount", false},  {"testability", false},       {"qdevel", false},       {"qdebug", false},
    // X11 only
    {"display", true},       {"geometry", true},           {"title", true},         {"icon", true},
    {"name", true},          {"visual", true},             {"nograb", false},       {"dograb", false},
}};

struct Options {
    QCommandLineParser parser;
    QCommandLineOption decode{{"d", "decode"}, "Decode the recordings FILE... and print their keys."};
    QCommandLineOption listen{{"l", "listen"}, "Decode a sound input live, without the window."};
    QCommandLineOption device{"device", "With --listen: the input to use (see --list-devices).", "NAME"};
    QCommandLineOption listDevices{"list-devices", "List the sound inputs, one name a line."};
    QCommandLineOption times{"times", "One line per key: the seconds, a tab and the key."};
    QCommandLineOption json{"json", "One JSON object per key and line, with its times."};
    QCommandLineOption raw{"raw", "With --decode: FILE holds samples without a header."};
    QCommandLineOption rate{"rate", "With --raw: the sample rate, always needed.", "HZ"};
    QCommandLineOption encoding{"encoding", "With --raw: the sample encoding (default s16le).", "ENC"};
    QCommandLineOption channels{"channels", "With --raw: the number of channels (default 1).", "N"};
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"v", "version"}, "Show the program's version and exit."};
    std::vector<QCommandLineOption> windowOptions;

    // `withWindowOptions`: Qt's window options are known too (before the
    // window's toolkit has taken those it takes).
    explicit Options(bool withWindowOptions)
    {
        parser.setApplicationDescription(
            "Decodes DTMF telephone key tones: live from a sound card's input in a window, from\n"
            "recordings (WAV, FLAC, Ogg/Vorbis, Opus, MP3, raw) with --decode, or live without\n"
            "the window with --listen. The window also takes Qt's options, such as -platform.");
        // Qt's options have one dash and long names (-platform); so may ours.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const QCommandLineOption* option : {&decode, &listen, &device, &listDevices, &times, &json, &raw, &rate,
                                                 &encoding, &channels, &help, &version}) {
            parser.addOption(*option);
        }
        parser.addPositionalArgument("FILE", "A recording to decode; - reads standard input.", "[FILE...]");
        if (withWindowOptions) {
            for (const WindowOption& known : WindowOptions) {
                QCommandLineOption option(QString::fromLatin1(known.name), QString(),
                                          known.takesValue ? QStringLiteral("value") : QString());
                option.setFlags(QCommandLineOption::HiddenFromHelp);
                windowOptions.push_back(option);
                parser.addOption(option);
            }
        }
    }

    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
};

// Each argument reaches the parser one byte to a character (Latin-1): the
// options, all ASCII, read as they are, and every argument comes back from
// Bytes() exactly as it was given, in whatever encoding, so that a file name
// reaches open() unchanged. A value taken from the parser goes through
// Bytes() before use.
QStringList Arguments(const std::vector<std::string>& arguments)
{
    QStringList list{QStringLiteral("tonehark")};
    for (const std::string& argument : arguments) {
        list << QString::fromLatin1(argument.data(), static_cast<qsizetype>(argument.size()));
    }
    return list;
}

std::string Bytes(const QString& argument)
{
    const QByteArray bytes = argument.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt's parser ends its sentences with a full stop; the report goes on.
std::string ParserError(const QCommandLineParser& parser, std::string (*bytes)(const QString&))
{
    std::string text = bytes(parser.errorText());
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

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

int Usage(const std::string& problem)
{
    std::cerr << "tonehark: " << Printable(problem) << " (see tonehark --help)\n" << std::flush;
    return UsageError;
}

// A standard stream that the caller closed (`<&-`) is held open on
// /dev/null, so that nothing opened later takes its number: the toolkit's
// event descriptor would be read as the recording on standard input, or a
// recording written to as standard error. Standard output and error are
// held open for reading only, so that writing to them still fails. Returns
// whether standard input was closed.
bool HoldClosedStandardStreams()
{
    bool inputClosed = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        inputClosed = inputClosed || fd == STDIN_FILENO;
        // The streams below are open by now, so the lowest free number,
        // which open() takes, is this one.
        ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
    return inputClosed;
}

// Writes all of `text` to standard output; a failed write is reported and
// ends the program with status 2.
int Print(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::cerr << "tonehark: cannot write to standard output: " << std::strerror(n < 0 ? errno : EIO) << '\n'
                      << std::flush;
            return DecodeFailed;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int PrintHelp()
{
    // The usage line names the program as it is installed, not by the path
    // it was started with.
    Options options(false);
    QString text = options.parser.helpText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, lineEnd, QStringLiteral("Usage: tonehark [options] [FILE...]"));
    return Print(text.toStdString());
}

// The keys as the command line asks for them, on standard output.
class KeysOut {
public:
    KeysOut(const CommandLine& command, ProgressMeter* progress)
        : Stream(std::cout, progress, ::isatty(STDOUT_FILENO) == 1)
    {
        if (command.json) {
            Output = std::make_unique<JsonKeyOutput>(Stream);
        } else {
            Output = std::make_unique<TextKeyOutput>(Stream, command.times, command.files.size() > 1);
        }
    }
    KeyOutput& operator*() { return *Output; }

private:
    KeyStream Stream;
    std::unique_ptr<KeyOutput> Output;
};

int Decode(const CommandLine& command, bool inputClosed)
{
    StopRequest stop;
    const StopOnSignals stopOnSignals(stop);
    ProgressMeter progress(::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    KeysOut keys(command, &progress);
    DecodeOptions options;
    options.standardInputClosed = inputClosed;
    options.raw = command.raw;
    return RunDecode(command.files, options, *keys, std::cerr, progress, &stop);
}

int ListenOrList(const CommandLine& command)
{
    // Listing the inputs may take a while with an input that does not
    // answer; a signal meanwhile ends the run before capture begins.
    StopRequest stop;
    const StopOnSignals stopOnSignals(stop);
    AlsaWaveIn api;
    ErrorLines messages(std::cerr);
    DeviceNames devices;
    const bool listening = command.mode == RunMode::Listen;
    if (!InitDevices(api, devices, messages)) {
        return listening ? ListenFailed : 1;
    }
    if (!listening) {
        std::string names;
        for (const DeviceNames::Entry& entry : devices.entries) {
            names += Printable(entry.name) + '\n';
        }
        return Print(names);
    }
    if (command.device) {
        const auto position = devices.find(*command.device);
        if (!position) {
            std::string known;
            for (const DeviceNames::Entry& entry : devices.entries) {
                known += (known.empty() ? "'" : ", '") + entry.name + "'";
            }
            return Usage("no input is called '" + *command.device + "'; the inputs are " + known);
        }
        devices.select(*position);
    }
    KeysOut keys(command, nullptr);
    return RunListen(api, devices, *keys, messages, stop);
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

std::optional<int> RunWithoutWindow(int& argc, char** argv)
{
    const bool inputClosed = HoldClosedStandardStreams();
    const CommandLine command = ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!command.problem.empty()) {
        return Usage(command.problem);
    }
    if (command.mode == RunMode::Window) {
        return std::nullopt;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tonehark"));
    switch (command.mode) {
    case RunMode::Help: return PrintHelp();
    case RunMode::Version: return Print(std::string("tonehark ") + TONEHARK_VERSION + "\n");
    case RunMode::Decode: return Decode(command, inputClosed);
    default: return ListenOrList(command);
    }
}

std::optional<int> CheckWindowArguments(const QStringList& arguments)
{
    // The window's toolkit hands over its arguments decoded from the
    // locale's encoding.
    const auto utf8 = [](const QString& argument) { return argument.toStdString(); };
    Options options(false);
    if (!options.parser.parse(arguments)) {
        return Usage(ParserError(options.parser, utf8));
    }
    if (!options.parser.positionalArguments().isEmpty()) {
        return Usage("recordings are decoded only with --decode: " +
                     utf8(options.parser.positionalArguments().join(QLatin1Char(' '))));
    }
    return std::nullopt;
}

}  // namespace tonehark
