#include "commandline/Options.h"

#include "profiles/Profile.h"
#include "recordings/RawFormat.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

namespace {

const std::array<Option, 22> Ours{{
    {"decode", 'd', nullptr, "Decode the recordings FILE... and print their keys."},
    {"channel", 0, "N", "With --decode: decode only channel N (1: the first)."},
    {"stream", 0, "N", "With --decode: the sound of a video's stream N (0: first)."},
    {"redact", 0, "IN", "Copy the recording IN with its keys silenced, into -o OUT."},
    {"out", 'o', "OUT", "With --redact: the copy's file (- for standard output)."},
    {"margin", 0, "MS", "With --redact: MS more silenced around each key (20)."},
    {"listen", 'l', nullptr, "Decode a sound input live, without the window."},
    {"device", 0, "NAME", "With --listen: the input to use (see --list-devices)."},
    {"list-devices", 0, nullptr, "List the sound inputs, one name a line."},
    {"times", 0, nullptr, "One line per key: its time, key and channel, tab-separated."},
    {"json", 0, nullptr, "One JSON object per key and line, with its times."},
    {"clock", 0, nullptr, "With --times or --json: the time of day (--listen, streams)."},
    {"gap", 0, "SECONDS", "End a line of keys after SECONDS with no key (3 when live)."},
    {"measure", 0, nullptr, "A table of each key's tones, levels, twist and SNR."},
    {"profile", 0, "NAME", "Judge each key against a standard: NAME or a file."},
    {"explain", 0, nullptr, "Also show presses that nearly made a key, and why not."},
    {"raw", 0, nullptr, "With --decode or --redact: samples without a header."},
    {"rate", 0, "HZ", "With --raw: the sample rate, always needed."},
    {"encoding", 0, "ENC", "With --raw: the sample encoding (default s16le)."},
    {"channels", 0, "N", "With --raw: the number of channels (default 1)."},
    {"help", 'h', nullptr, "Show this help and exit."},
    {"version", 'v', nullptr, "Show the program's version and exit."},
}};

const std::array<Option, 24> Toolkit{{
    {"platform", 0, "value", nullptr},      {"platformpluginpath", 0, "value", nullptr},
    {"platformtheme", 0, "value", nullptr}, {"plugin", 0, "value", nullptr},
    {"qmljsdebugger", 0, "value", nullptr}, {"qwindowgeometry", 0, "value", nullptr},
    {"qwindowicon", 0, "value", nullptr},   {"qwindowtitle", 0, "value", nullptr},
    {"reverse", 0, nullptr, nullptr},       {"session", 0, "value", nullptr},
    {"style", 0, "value", nullptr},         {"stylesheet", 0, "value", nullptr},
    {"widgetcount", 0, nullptr, nullptr},   {"testability", 0, nullptr, nullptr},
    {"qdevel", 0, nullptr, nullptr},        {"qdebug", 0, nullptr, nullptr},
    // X11 only
    {"display", 0, "value", nullptr},       {"geometry", 0, "value", nullptr},
    {"title", 0, "value", nullptr},         {"icon", 0, "value", nullptr},
    {"name", 0, "value", nullptr},          {"visual", 0, "value", nullptr},
    {"nograb", 0, nullptr, nullptr},        {"dograb", 0, nullptr, nullptr},
}};

// "-d, --decode" or "--rate <HZ>", as the help lists an option.
std::string Synopsis(const Option& option)
{
    std::string text;
    if (option.letter != 0) {
        text = std::string("-") + option.letter + ", ";
    }
    text += std::string("--") + option.name;
    if (option.value != nullptr) {
        text += std::string(" <") + option.value + ">";
    }
    return text;
}

void AppendColumns(std::string& out, const std::string& left, std::string_view right, std::size_t width)
{
    out += "  " + left;
    out.append(width - left.size() + 2, ' ');
    out += right;
    out += '\n';
}

}  // namespace

std::span<const Option> ProgramOptions()
{
    return Ours;
}

std::span<const Option> WindowToolkitOptions()
{
    return Toolkit;
}

std::string HelpText()
{
    std::size_t width = std::string_view("FILE").size();
    for (const Option& option : Ours) {
        width = std::max(width, Synopsis(option).size());
    }
    std::string text =
        "Usage: tonehark [options] [FILE...]\n"
        "Decodes DTMF telephone key tones: live from a sound card's input in a window,\n"
        "from recordings and the RTP streams of packet captures (pcap, pcapng) with\n"
        "--decode, or live without the window with --listen; --redact writes a copy of\n"
        "a recording with its keys silenced. Recordings: WAV (also GSM 6.10 and ADPCM),\n"
        "FLAC, Ogg/Vorbis, Opus, MP3, AIFF, AU, raw samples, and with FFmpeg\n"
        "M4A/MP4/3GP/MOV (AAC, AMR), AMR, WebM/Matroska, WMA and the sound of videos.\n"
        "Qt's options, such as -platform, go to the window.\n"
        "\n"
        "Options:\n";
    for (const Option& option : Ours) {
        AppendColumns(text, Synopsis(option), option.help, width);
    }
    text += "\nArguments:\n";
    AppendColumns(text, "FILE", "A recording or capture to decode; - reads standard input.", width);
    text += "\nRedacting: tonehark --redact call.wav -o clean.wav [--margin MS] [--json]\n"
            "  Keys and presses that nearly made one are silenced on every channel; every\n"
            "  other sample of PCM and FLAC stays the same, lossy sound is encoded again with\n"
            "  its codec and bit rate. The copy never replaces IN, and appears only whole.\n";
    text += "\nEncodings of --raw (in any case; arecord's and sox's names in brackets):\n";
    std::size_t column = 0;
    for (const std::string& name : RawEncodingNamesWithOthers()) {
        if (column > 0 && column + name.size() + 2 > 80) {
            text += '\n';
            column = 0;
        }
        text += column == 0 ? "  " : " ";
        text += name + ',';
        column += name.size() + 2;
    }
    text.back() = '.';
    text += '\n';
    // The standard profiles as installed (a file of one's own works alike).
    text += "\nProfiles of --profile (or a profile file of your own):\n  ";
    const std::vector<std::string> profiles = ProfileNames(ProfileFolders());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        text += (i > 0 ? ", " : "") + profiles[i];
    }
    text += profiles.empty() ? "none installed.\n" : ".\n";
    text +=
        "\nExit status:\n"
        "  0    a key was decoded and no recording failed; a redacted copy was written\n"
        "       with something silenced; listening ended by a signal; the inputs were\n"
        "       listed\n"
        "  1    every recording was decoded, but none held a key; a redacted copy was\n"
        "       written with nothing to silence; no input to list\n"
        "  2    a recording could not be decoded or its copy not written, the command\n"
        "       line was wrong, the keys could not be written, the input listened to did\n"
        "       not open or stopped, the profile could not be read, or the window found\n"
        "       no display\n"
        "  3    a key failed the profile given (--profile), and nothing failed else\n"
        "  130, 143, 129\n"
        "       decoding or redacting ended by SIGINT, SIGTERM or SIGHUP\n";
    return text;
}

}  // namespace tonehark
