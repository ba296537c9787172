#include "commandline/DecodeCommand.h"

#include "captures/CaptureDecoder.h"
#include "captures/PacketSource.h"
#include "output/Printable.h"
#include "recordings/FileDecoder.h"
#include "recordings/SoundInput.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tonehark {

namespace {

// A capture's streams on their way to the keys' output; a stream whose
// tones and events disagree is told on standard error too.
class StreamsOut : public StreamListener {
public:
    StreamsOut(KeyOutput& keys, std::ostream& err, const std::string& name) : Keys(keys), Err(err), Name(name) {}

    void streamKey(const StreamId& stream, const std::string& codec, const StreamKey& key) override
    {
        Keys.streamKey(stream, codec, key);
    }
    void streamEnded(const StreamSummary& summary) override
    {
        Keys.streamEnded(summary);
        if (summary.disagree) {
            Err << "tonehark: " << Name << ": " << StreamEnds(summary.id) << " ssrc " << summary.id.ssrcText()
                << ": its tones and events differ: tones " << summary.tones.value_or("") << ", events "
                << summary.events.value_or("") << '\n';
            Err.flush();
        }
    }

private:
    KeyOutput& Keys;
    std::ostream& Err;
    std::string Name;
};

// Decodes the packet capture `file`, as DecodeFile does a recording.
FileDecoding DecodeCaptureFile(const std::string& file, const std::string& name, InputKind kind, KeyOutput& keys,
                               std::ostream& err, ProgressMeter& progress, const StopRequest* stop,
                               CaptureCounts& counts)
{
    StreamsOut streams(keys, err, name);
    CaptureHooks hooks;
    hooks.streams = &streams;
    hooks.stop = stop;
    hooks.idle = [&] { keys.waited(0, KeySequence::Clock::now()); };
    struct stat status {};
    if (kind == InputKind::File && ::stat(file.c_str(), &status) == 0 && status.st_size > 0) {
        const std::int64_t size = status.st_size;
        hooks.progress = [&progress, size](std::int64_t bytes) { progress.update({bytes, size, 1, 0, 0}); };
    }
    progress.start(name);
    const CaptureDecoding decoded = DecodeCapture(file, hooks);
    progress.clear();
    FileDecoding result;
    result.opened = decoded.opened;
    result.error = decoded.error;
    result.stopped = decoded.stopped;
    result.keyCount = decoded.keys;
    counts = {decoded.streams, decoded.packets, decoded.duration};
    return result;
}

}  // namespace

InputKind InputKindOf(const std::string& file)
{
    struct stat status {};
    const int result = file == StandardInputArgument ? ::fstat(STDIN_FILENO, &status) : ::stat(file.c_str(), &status);
    return result == 0 && !S_ISREG(status.st_mode) ? InputKind::Stream : InputKind::File;
}

std::string TallyLine(const KeyOutput& keys)
{
    const KeyOutput::Tally& tally = keys.tally();
    const std::size_t judged = tally.passed + tally.failed;
    if (judged == 0) {
        return "no key to judge against " + Printable(keys.profile()->name);
    }
    return std::to_string(tally.passed) + " of " + std::to_string(judged) + (judged == 1 ? " key passes " : " keys pass ") +
           Printable(keys.profile()->name);
}

int RunDecode(const std::vector<std::string>& files, const DecodeOptions& options, KeyOutput& keys,
              std::ostream& err, ProgressMeter& progress, const StopRequest* stop)
{
    bool failed = false;
    bool anyKey = false;
    bool stopped = false;
    bool keyFailed = false;

    for (const std::string& file : files) {
        const std::string name = ShownName(file);
        const InputKind kind = InputKindOf(file);
        keys.begin(file, kind);

        FileDecoding decoded;
        std::optional<CaptureCounts> capture;
        if (file == StandardInputArgument && options.standardInputClosed) {
            decoded.error = "Standard input is closed";
        } else if (!options.raw && LooksLikeCapture(file, stop != nullptr ? stop->fd() : -1)) {
            capture.emplace();
            decoded = DecodeCaptureFile(file, name, kind, keys, err, progress, stop, *capture);
        } else {
            DecodeHooks hooks;
            bool opened = false;
            hooks.read = [&](const DecodeProgress& p) {
                if (!opened) {
                    keys.opened(p.channels);
                    opened = true;
                }
                if (kind == InputKind::Stream) {
                    keys.arrived(p.framesRead * CaptureRate / p.sampleRate, WallClock::now());
                }
            };
            std::int64_t analysed = 0;
            hooks.progress = [&](const DecodeProgress& p) {
                progress.update(p);
                analysed = p.analysed;
                keys.waited(analysed, KeySequence::Clock::now());
            };
            // A live stream that delivers nothing (a receiver's squelch
            // shut): the time passes all the same.
            hooks.idle = [&] { keys.waited(analysed, KeySequence::Clock::now()); };
            hooks.keys = &keys;
            hooks.stop = stop;
            hooks.channel = options.channel;
            hooks.stream = options.stream;
            hooks.keepKeys = false;
            progress.start(name);
            decoded = DecodeFile(file, options.raw, hooks);
            progress.clear();
            if (decoded.error == UnrecognisedFormat && !options.raw) {
                decoded.error += HeaderlessHint;
            }
        }

        if (decoded.opened) {
            keys.end(decoded.samples);
            anyKey = anyKey || decoded.keyCount > 0;
        }
        keys.finished(file, {decoded.samples, decoded.keyCount, decoded.error, decoded.stopped, capture});
        if (keys.profile() != nullptr && decoded.opened) {
            err << "tonehark: " << name << ": " << TallyLine(keys) << '\n';
            err.flush();
            keyFailed = keyFailed || keys.tally().failed > 0;
        }
        if (!decoded.error.empty()) {
            // Standard input's own errors name it already.
            const bool named = file == StandardInputArgument && decoded.error.rfind("Standard input", 0) == 0;
            err << "tonehark: " << (named ? std::string() : name + ": ") << Printable(decoded.error) << '\n';
            err.flush();
            failed = true;
        }
        // Keys that could not be written are as good as lost: the run ends.
        if (decoded.stopped || !keys.ok()) {
            stopped = decoded.stopped;
            break;
        }
    }

    if (!keys.ok()) {
        err << "tonehark: " << Printable(WriteFailure(keys)) << '\n';
        err.flush();
        return DecodeFailed;
    }
    if (stopped && stop != nullptr) {
        return StoppedBySignal + stop->cause();
    }
    if (failed) {
        return DecodeFailed;
    }
    if (keyFailed) {
        return KeysFailed;
    }
    return anyKey ? KeysDecoded : NoKeys;
}

}  // namespace tonehark
