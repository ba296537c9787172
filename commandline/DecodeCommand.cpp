#include "commandline/DecodeCommand.h"

#include "output/Printable.h"
#include "recordings/FileDecoder.h"
#include "recordings/SoundInput.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tonehark {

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
        if (file == StandardInputArgument && options.standardInputClosed) {
            decoded.error = "Standard input is closed";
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
        keys.finished(file, {decoded.samples, decoded.keyCount, decoded.error, decoded.stopped});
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
