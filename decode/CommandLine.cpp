#include "decode/CommandLine.h"

#include "decode/DecodeCommand.h"
#include "decode/Printable.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifndef TONEHARK_VERSION
#error "TONEHARK_VERSION must be defined by the build"
#endif

namespace tonehark {

namespace {

constexpr int UsageError = DecodeFailed;

struct Options {
    QCommandLineParser parser;
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"v", "version"}, "Show the program's version and exit."};
    QCommandLineOption decode{{"d", "decode"},
                              "Decode the recordings FILE... without opening the window, and print their keys."};
    QCommandLineOption times{"times",
                             "With --decode: one line per key, the time in seconds at which it was heard, a tab "
                             "and the key."};

    Options()
    {
        parser.setApplicationDescription(
            "Decodes DTMF telephone key tones: live from a sound card's input in a window, or from recordings "
            "(WAV, FLAC, Ogg/Vorbis, Opus, MP3) with --decode.");
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(decode);
        parser.addOption(times);
        parser.addPositionalArgument("FILE", "A recording to decode; - reads standard input.", "[FILE...]");
    }

    bool anyOfOurs() const
    {
        return parser.isSet(help) || parser.isSet(version) || parser.isSet(decode) || parser.isSet(times);
    }
};

// Each argument reaches the parser one byte to a character (Latin-1): the
// options, all ASCII, read as they are, and every argument comes back from
// Bytes() exactly as it was given, in whatever encoding, so that a file name
// reaches open() unchanged. A value taken from the parser goes through
// Bytes() before use.
QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLatin1(argv[i]);
    }
    return arguments;
}

std::string Bytes(const QString& argument)
{
    const QByteArray bytes = argument.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The window's toolkit hands over its arguments decoded from the locale's
// encoding.
std::string Utf8(const QString& argument)
{
    return argument.toStdString();
}

using ToBytes = std::string (*)(const QString&);

int Usage(const std::string& problem)
{
    std::cerr << "tonehark: " << Printable(problem) << "\nTry 'tonehark --help' for more information.\n" << std::flush;
    return UsageError;
}

std::optional<std::string> WindowProblem(const Options& options, bool parsed, ToBytes bytes)
{
    if (!parsed) {
        return bytes(options.parser.errorText());
    }
    if (!options.parser.positionalArguments().isEmpty()) {
        return "recordings are decoded only with --decode: " +
               bytes(options.parser.positionalArguments().join(QLatin1Char(' ')));
    }
    return std::nullopt;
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

}  // namespace

std::optional<int> RunWithoutWindow(int& argc, char** argv)
{
    const bool inputClosed = HoldClosedStandardStreams();
    Options options;
    const bool parsed = options.parser.parse(Arguments(argc, argv));
    if (!options.anyOfOurs()) {
        // Unknown options may be the window toolkit's own (-platform ...);
        // the window's start takes them and checks what is left.
        if (parsed) {
            if (const auto problem = WindowProblem(options, parsed, Bytes)) {
                return Usage(*problem);
            }
        }
        return std::nullopt;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tonehark"));

    if (!parsed) {
        return Usage(Bytes(options.parser.errorText()));
    }
    if (options.parser.isSet(options.help)) {
        // The usage line names the program as it is installed, not by the
        // path it was started with.
        QString text = options.parser.helpText();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        text.replace(0, lineEnd, QStringLiteral("Usage: tonehark [options] [FILE...]"));
        return Print(text.toStdString());
    }
    if (options.parser.isSet(options.version)) {
        return Print(std::string("tonehark ") + TONEHARK_VERSION + "\n");
    }
    if (!options.parser.isSet(options.decode)) {
        return Usage("--times works only with --decode");
    }
    const QStringList names = options.parser.positionalArguments();
    if (names.isEmpty()) {
        return Usage("--decode needs at least one FILE (- for standard input)");
    }

    std::vector<std::string> files;
    for (const QString& name : names) {
        files.push_back(Bytes(name));
    }
    DecodeOptions decodeOptions;
    decodeOptions.times = options.parser.isSet(options.times);
    decodeOptions.standardInputClosed = inputClosed;
    ProgressMeter progress(::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    return RunDecode(files, decodeOptions, std::cout, std::cerr, progress);
}

std::optional<int> CheckWindowArguments(const QStringList& arguments)
{
    Options options;
    const bool parsed = options.parser.parse(arguments);
    if (const auto problem = WindowProblem(options, parsed, Utf8)) {
        return Usage(*problem);
    }
    return std::nullopt;
}

}  // namespace tonehark
