#include "decode/CommandLine.h"

#include "decode/DecodeCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include <iostream>
#include <string>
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

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

int Usage(const QString& problem)
{
    std::cerr << "tonehark: " << problem.toStdString() << "\nTry 'tonehark --help' for more information.\n";
    return UsageError;
}

std::optional<QString> WindowProblem(const Options& options, bool parsed)
{
    if (!parsed) {
        return options.parser.errorText();
    }
    if (!options.parser.positionalArguments().isEmpty()) {
        return QStringLiteral("recordings are decoded only with --decode: %1")
            .arg(options.parser.positionalArguments().join(QLatin1Char(' ')));
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> RunWithoutWindow(int& argc, char** argv)
{
    Options options;
    const bool parsed = options.parser.parse(Arguments(argc, argv));
    if (!options.anyOfOurs()) {
        // Unknown options may be the window toolkit's own (-platform ...);
        // the window's start takes them and checks what is left.
        if (parsed) {
            if (const auto problem = WindowProblem(options, parsed)) {
                return Usage(*problem);
            }
        }
        return std::nullopt;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tonehark"));

    if (!parsed) {
        return Usage(options.parser.errorText());
    }
    if (options.parser.isSet(options.help)) {
        // The usage line names the program as it is installed, not by the
        // path it was started with.
        QString text = options.parser.helpText();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        text.replace(0, lineEnd, QStringLiteral("Usage: tonehark [options] [FILE...]"));
        std::cout << text.toStdString() << std::flush;
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        std::cout << "tonehark " << TONEHARK_VERSION << '\n' << std::flush;
        return 0;
    }
    if (!options.parser.isSet(options.decode)) {
        return Usage(QStringLiteral("--times works only with --decode"));
    }
    const QStringList names = options.parser.positionalArguments();
    if (names.isEmpty()) {
        return Usage(QStringLiteral("--decode needs at least one FILE (- for standard input)"));
    }

    std::vector<std::string> files;
    for (const QString& name : names) {
        files.push_back(QFile::encodeName(name).toStdString());
    }
    DecodeOptions decodeOptions;
    decodeOptions.times = options.parser.isSet(options.times);
    ProgressMeter progress(::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    return RunDecode(files, decodeOptions, std::cout, std::cerr, progress);
}

std::optional<int> CheckWindowArguments(const QStringList& arguments)
{
    Options options;
    const bool parsed = options.parser.parse(arguments);
    if (const auto problem = WindowProblem(options, parsed)) {
        return Usage(*problem);
    }
    return std::nullopt;
}

}  // namespace tonehark
