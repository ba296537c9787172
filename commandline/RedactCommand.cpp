#include "commandline/RedactCommand.h"

#include "commandline/DecodeCommand.h"
#include "output/Printable.h"
#include "recordings/FileDecoder.h"
#include "recordings/RedactedCopy.h"
#include "recordings/SoundInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tonehark {

namespace {

namespace fs = std::filesystem;

// The presses that nearly made a key, as the decoding tells them.
class NearMisses : public KeyListener {
public:
    struct Press {
        char key;
        int channel;
        std::int64_t start;
        std::int64_t end;
    };

    void keyAppended(char /*key*/, std::int64_t /*at*/) override {}
    void keyReleased(char /*key*/, std::int64_t /*at*/) override {}
    void pressRejected(const RejectedPress& press) override
    {
        Presses.push_back({press.key, press.channel, press.start, press.end});
    }

    std::vector<Press> Presses;
};

// A file made for the run, removed again when the object goes unless it
// was kept (renamed into place).
class TemporaryFile {
public:
    // A new file in `folder` whose name begins with `name`; error() says
    // why not.
    TemporaryFile(const fs::path& folder, const std::string& name)
    {
        std::string pattern = (folder / (name + ".XXXXXX")).string();
        Fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (Fd < 0) {
            Error = std::strerror(errno);
            return;
        }
        Path = pattern;
    }
    ~TemporaryFile()
    {
        if (Fd >= 0) {
            ::close(Fd);
        }
        if (!Path.empty() && !Kept) {
            ::unlink(Path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& error() const { return Error; }
    const std::string& path() const { return Path; }
    int fd() const { return Fd; }
    void keep() { Kept = true; }

private:
    std::string Path;
    std::string Error;
    int Fd = -1;
    bool Kept = false;
};

// Writes all of `bytes`; false on an error (errno).
bool WriteAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies descriptor `from` to `to` until its end; a wait for `from` ends
// when the stop is requested (then returns true with `stopped`). Why it
// failed, or empty.
std::string Copy(int from, int to, const StopRequest* stop, bool& stopped, const std::string& reading,
                 const std::string& writing)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (stop != nullptr && stop->fd() >= 0) {
            pollfd fds[2] = {{from, POLLIN, 0}, {stop->fd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;  // the stop's descriptor tells whether it was that
                }
                return reading + std::strerror(errno);
            }
            if (fds[1].revents != 0) {
                stopped = true;
                return {};
            }
        }
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return reading + std::strerror(errno);
        }
        if (got == 0) {
            return {};
        }
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return writing + std::strerror(errno);
        }
    }
}

// Whether the two are one file.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the analysis of a recording found to silence.
struct Analysis {
    std::vector<MutedPress> presses;
    RecordingLayout layout;
    double seconds = 0;
    std::vector<int> soundStreams;
    bool stopped = false;
};

// Analyses stream `stream` (-1: the default one) of the recording at
// `path`, with its every channel apart, and adds its keys and near misses
// to `into`, each widened by `margin` seconds (and told with its stream
// where `named`). Why it failed, or empty.
std::string Analyse(const std::string& path, const RedactOptions& options, int stream, bool named,
                    const StopRequest* stop, Analysis& into)
{
    NearMisses nearMisses;
    DecodeHooks hooks;
    hooks.keys = &nearMisses;
    hooks.stop = stop;
    hooks.stream = stream;
    FileDecoding decoded = DecodeFile(path, options.raw, hooks);
    into.stopped = decoded.stopped;
    if (!decoded.error.empty() || decoded.stopped) {
        if (decoded.error == UnrecognisedFormat && !options.raw) {
            decoded.error += HeaderlessHint;
        }
        return decoded.error;
    }
    into.layout = decoded.layout;
    into.soundStreams = decoded.soundStreams;
    into.seconds = std::max(into.seconds, static_cast<double>(decoded.samples) / CaptureRate);
    const double margin = options.marginMs / 1000;
    const auto add = [&](char key, bool nearMiss, int channel, std::int64_t start, std::int64_t end) {
        MutedPress press;
        press.key = key;
        press.nearMiss = nearMiss;
        press.channel = channel;
        press.stream = named ? std::optional<int>(stream) : std::nullopt;
        press.start = std::max(static_cast<double>(start) / CaptureRate - margin, 0.0);
        // (Beyond the end, the copy ends where the recording does.)
        press.end = static_cast<double>(end) / CaptureRate + margin;
        into.presses.push_back(press);
    };
    for (const DecodedKey& key : decoded.keys) {
        add(key.key, false, key.channel, key.start, key.end.value_or(decoded.samples));
    }
    for (const NearMisses::Press& press : nearMisses.Presses) {
        add(press.key, true, press.channel, press.start, press.end);
    }
    return {};
}

}  // namespace

int RunRedact(const RedactOptions& options, RedactionReport* report, std::ostream& err, const StopRequest* stop)
{
    const std::string name = ShownName(options.input);
    const bool fromStandardInput = options.input == StandardInputArgument;
    RedactionSummary summary;
    const auto fail = [&](const std::string& cause) {
        summary.error = cause;
        if (report != nullptr) {
            report->finished(options.input, options.output, summary);
        }
        // Standard input's own errors name it already.
        const bool named = fromStandardInput && cause.rfind("Standard input", 0) == 0;
        err << "tonehark: " << (named ? std::string() : name + ": ") << Printable(cause) << '\n';
        err.flush();
        return static_cast<int>(DecodeFailed);
    };
    const auto stopped = [&] {
        summary.stopped = true;
        if (report != nullptr) {
            report->finished(options.input, options.output, summary);
        }
        return StoppedBySignal + stop->cause();
    };
    const bool toStandardOutput = options.output == StandardInputArgument;

    // Never over the recording itself, whatever names lead to it.
    struct stat in {};
    struct stat out {};
    const bool inKnown = fromStandardInput ? ::fstat(STDIN_FILENO, &in) == 0 : ::stat(options.input.c_str(), &in) == 0;
    const bool outKnown =
        toStandardOutput ? ::fstat(STDOUT_FILENO, &out) == 0 : ::stat(options.output.c_str(), &out) == 0;
    if (inKnown && outKnown && S_ISREG(in.st_mode) && SameFile(in, out)) {
        return fail("The copy would be written over the recording itself (" +
                    (toStandardOutput ? std::string("standard output") : options.output) +
                    "): give -o another file; nothing was written");
    }

    // Standard input, whole, in a file of its own while it is analysed.
    std::string path = options.input;
    std::unique_ptr<TemporaryFile> spool;
    if (fromStandardInput) {
        if (options.standardInputClosed) {
            return fail("Standard input is closed");
        }
        spool = std::make_unique<TemporaryFile>(fs::temp_directory_path(), "tonehark-input");
        if (spool->fd() < 0) {
            return fail("Cannot keep standard input in " + fs::temp_directory_path().string() + ": " + spool->error());
        }
        bool ended = false;
        const std::string error = Copy(STDIN_FILENO, spool->fd(), stop, ended, "Cannot read standard input: ",
                                       "Cannot keep standard input: ");
        if (!error.empty()) {
            return fail(error);
        }
        if (ended) {
            return stopped();
        }
        path = "/proc/self/fd/" + std::to_string(spool->fd());
    }

    // Every stream of sound analysed, and every key and near miss in any
    // of them silenced in all.
    Analysis analysis;
    std::string error = Analyse(path, options, -1, false, stop, analysis);
    if (error.empty() && !analysis.stopped && analysis.soundStreams.size() > 1) {
        analysis.presses.clear();
        for (const int stream : analysis.soundStreams) {
            error = Analyse(path, options, stream, true, stop, analysis);
            if (!error.empty() || analysis.stopped) {
                break;
            }
        }
    }
    if (analysis.stopped) {
        return stopped();
    }
    if (!error.empty()) {
        return fail(error + "; no copy was written");
    }
    summary.seconds = analysis.seconds;
    std::sort(analysis.presses.begin(), analysis.presses.end(),
              [](const MutedPress& a, const MutedPress& b) { return a.start < b.start; });
    std::vector<MutedSpan> spans;
    for (const MutedPress& press : analysis.presses) {
        spans.push_back({press.start, press.end});
    }

    // The copy, written whole beside the output (or, for standard output,
    // with the temporary files) before it takes the output's place.
    const fs::path output = options.output;
    const fs::path folder = toStandardOutput ? fs::temp_directory_path()
                            : output.has_parent_path() ? output.parent_path()
                                                       : fs::path(".");
    TemporaryFile copy(folder, toStandardOutput ? "tonehark-copy" : "." + output.filename().string());
    if (copy.fd() < 0) {
        return fail("Cannot write " + (toStandardOutput ? folder.string() : options.output) + ": " + copy.error() +
                    "; no copy was written");
    }
    const std::string outName = toStandardOutput ? options.input : options.output;
    error = WriteRedactedCopy(path, analysis.layout, spans, copy.path(), outName);
    if (!error.empty()) {
        return fail(error + "; no copy was written");
    }
    if (stop != nullptr && stop->requested()) {
        return stopped();
    }
    if (toStandardOutput) {
        bool ended = false;
        error = Copy(copy.fd(), STDOUT_FILENO, nullptr, ended, "Cannot read the copy: ",
                     "Cannot write the copy to standard output: ");
        if (!error.empty()) {
            return fail(error);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(copy.fd(), 0666 & ~mask) != 0 || ::fsync(copy.fd()) != 0 ||
            ::rename(copy.path().c_str(), options.output.c_str()) != 0) {
            return fail("Cannot write " + options.output + ": " + std::strerror(errno) + "; no copy was written");
        }
        copy.keep();
    }

    summary.muted = analysis.presses.size();
    if (report != nullptr) {
        for (const MutedPress& press : analysis.presses) {
            report->muted(options.input, press);
        }
        report->finished(options.input, options.output, summary);
    }
    return summary.muted > 0 ? KeysDecoded : NoKeys;
}

}  // namespace tonehark
