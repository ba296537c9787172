#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <string>
#include <vector>

namespace tonehark {

// The options that the program takes, in Qt's parser, with their help.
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
    explicit Options(bool withWindowOptions);

    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
};

// Each argument reaches the parser one byte to a character (Latin-1): the
// options, all ASCII, read as they are, and every argument comes back from
// Bytes() exactly as it was given, in whatever encoding, so that a file name
// reaches open() unchanged. A value taken from the parser goes through
// Bytes() before use.
QStringList Arguments(const std::vector<std::string>& arguments);
std::string Bytes(const QString& argument);

// Qt's parser ends its sentences with a full stop; the report goes on.
std::string ParserError(const QCommandLineParser& parser, std::string (*bytes)(const QString&));

}  // namespace tonehark
