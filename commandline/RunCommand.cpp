#include "commandline/RunCommand.h"

#include "capture/alsa/AlsaWaveIn.h"
#include "commandline/CommandLine.h"
#include "commandline/DecodeCommand.h"
#include "commandline/DeviceNames.h"
#include "commandline/ListenCommand.h"
#include "commandline/RedactCommand.h"
#include "commandline/Options.h"
#include "output/JsonKeyOutput.h"
#include "output/Printable.h"
#include "recordings/SoundInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef TONEHARK_VERSION
#error "TONEHARK_VERSION must be defined by the build"
#endif

namespace tonehark {

namespace {

constexpr int UsageError = 2;

}  // namespace

int Usage(const std::string& problem)
{
    std::cerr << "tonehark: " << Printable(problem) << " (see tonehark --help)\n" << std::flush;
    return UsageError;
}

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

namespace {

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


// Messages held back, and told later, in order.
class HeldMessages : public UserMessages {
public:
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override
    {
        Held.push_back({text, title, icon});
    }
    void tell(UserMessages& to) const
    {
        for (const Message& m : Held) to.showMessage(m.text, m.title, m.icon);
    }

private:
    struct Message {
        std::string text;
        std::string title;
        MessageIcon icon;
    };
    std::vector<Message> Held;
};

// The keys as the command line asks for them, on standard output, judged
// against `profile` where one is given.
class KeysOut {
public:
    KeysOut(const CommandLine& command, ProgressMeter* progress, const Profile* profile)
        : Stream(std::cout, progress, ::isatty(STDOUT_FILENO) == 1)
    {
        if (command.json) {
            Output = std::make_unique<JsonKeyOutput>(Stream, command.clock, command.explain);
        } else {
            TextKeyFormat format;
            format.times = command.times;
            format.named = command.files.size() > 1;
            format.clock = command.clock;
            if (command.gap) {
                format.gap = std::chrono::duration<double>(*command.gap);
            }
            format.table = command.measure;
            format.explain = command.explain;
            // Aligned for a person at a terminal, tab-separated for programs.
            format.tabs = ::isatty(STDOUT_FILENO) != 1;
            for (const std::string& file : command.files) {
                format.nameWidth = std::max(format.nameWidth, static_cast<int>(ShownName(file).size()));
            }
            Output = std::make_unique<TextKeyOutput>(Stream, format);
        }
        Output->judgeAgainst(profile);
    }
    KeyOutput& operator*() { return *Output; }

private:
    KeyStream Stream;
    std::unique_ptr<KeyOutput> Output;
};

// The profile that the command line names, if any; a profile that cannot be
// read is one line on standard error, and status 2.
struct GivenProfile {
    std::optional<Profile> profile;
    bool ok = true;
    const Profile* get() const { return profile ? &*profile : nullptr; }
};
GivenProfile LoadProfile(const CommandLine& command)
{
    GivenProfile given;
    if (!command.profile) {
        return given;
    }
    const ProfileRead read = FindProfile(*command.profile, ProfileFolders());
    if (!read.profile) {
        std::cerr << "tonehark: " << Printable(read.error) << '\n' << std::flush;
        given.ok = false;
        return given;
    }
    given.profile = read.profile;
    return given;
}

int Decode(const CommandLine& command, bool inputClosed)
{
    // A recording file's keys have no time of day: it was made before it
    // is read, and is read at any speed.
    if (command.clock) {
        for (const std::string& file : command.files) {
            if (InputKindOf(file) == InputKind::File) {
                return Usage("--clock needs a live input (--listen, a pipe, a device): " +
                             std::string(file == StandardInputArgument ? StandardInputName : file) +
                             " is a recording file");
            }
        }
    }
    const GivenProfile profile = LoadProfile(command);
    if (!profile.ok) {
        return DecodeFailed;
    }
    StopRequest stop;
    const StopOnSignals stopOnSignals(stop);
    ProgressMeter progress(::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    KeysOut keys(command, &progress, profile.get());
    DecodeOptions options;
    options.standardInputClosed = inputClosed;
    options.raw = command.raw;
    options.channel = command.channel;
    options.stream = command.stream;
    return RunDecode(command.files, options, *keys, std::cerr, progress, &stop);
}

int Redact(const CommandLine& command, bool inputClosed)
{
    StopRequest stop;
    const StopOnSignals stopOnSignals(stop);
    KeyStream stream(std::cout);
    RedactionReport report(stream);
    RedactOptions options;
    options.input = command.redacted;
    options.output = command.output;
    options.marginMs = command.marginMs;
    options.raw = command.raw;
    options.standardInputClosed = inputClosed;
    const int status = RunRedact(options, command.json ? &report : nullptr, std::cerr, &stop);
    if (command.json && !report.ok()) {
        std::cerr << "tonehark: cannot write the report to standard output\n" << std::flush;
        return DecodeFailed;
    }
    return status;
}

int ListenOrList(const CommandLine& command)
{
    const GivenProfile profile = LoadProfile(command);
    if (!profile.ok) {
        return ListenFailed;
    }
    // Listing the inputs may take a while with an input that does not
    // answer; a signal meanwhile ends the run before capture begins.
    StopRequest stop;
    const StopOnSignals stopOnSignals(stop);
    AlsaWaveIn api;
    ErrorLines messages(std::cerr);
    DeviceNames devices;
    const bool listening = command.mode == RunMode::Listen;
    // An input named by its ALSA name may be there when the list has none
    // (pulse on a machine whose cards are all busy, say): what the list
    // would say is held back until that input is looked for.
    HeldMessages held;
    const bool listed = InitDevices(api, devices, command.device ? static_cast<UserMessages&>(held) : messages);
    if (!listed && !(listening && command.device && SelectInput(api, devices, *command.device))) {
        held.tell(messages);
        return listening ? ListenFailed : 1;
    }
    if (listed) {
        held.tell(messages);
    }
    if (!listening) {
        std::string names;
        for (const DeviceNames::Entry& entry : devices.entries) {
            names += Printable(entry.name) + '\n';
        }
        return Print(names);
    }
    if (command.device && listed) {
        if (!SelectInput(api, devices, *command.device)) {
            std::string known;
            for (const DeviceNames::Entry& entry : devices.entries) {
                known += (known.empty() ? "'" : ", '") + entry.name + "'";
            }
            return Usage("no input is called '" + *command.device + "'; the inputs are " + known);
        }
    }
    KeysOut keys(command, nullptr, profile.get());
    const int status = RunListen(api, devices, *keys, messages, stop, command.device);
    if (profile.get() != nullptr) {
        std::cerr << "tonehark: " << TallyLine(*keys) << '\n' << std::flush;
        if (status == ListenStopped && (*keys).tally().failed > 0) {
            return KeysFailed;
        }
    }
    return status;
}
}  // namespace

int RunCommand(const CommandLine& command, bool inputClosed)
{
    switch (command.mode) {
    case RunMode::Help: return Print(HelpText());
    case RunMode::Version: return Print(std::string("tonehark ") + TONEHARK_VERSION + "\n");
    case RunMode::Decode: return Decode(command, inputClosed);
    case RunMode::Redact: return Redact(command, inputClosed);
    case RunMode::Listen:
    case RunMode::ListDevices: return ListenOrList(command);
    case RunMode::Window: break;
    }
    return Usage("the window is not a command");
}

}  // namespace tonehark
