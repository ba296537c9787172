#include "commandline/Options.h"

#include <array>

namespace tonehark {

namespace {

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

}  // namespace

Options::Options(bool withWindowOptions)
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

std::string ParserError(const QCommandLineParser& parser, std::string (*bytes)(const QString&))
{
    std::string text = bytes(parser.errorText());
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace tonehark
