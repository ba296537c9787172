#include "commandline/DecodeCommand.h"

#include "output/Printable.h"
#include "recordings/FileDecoder.h"
#include "recordings/SoundInput.h"

namespace tonehark {

int RunDecode(const std::vector<std::string>& files, const DecodeOptions& options, KeyOutput& keys,
              std::ostream& err, ProgressMeter& progress, const StopRequest* stop)
{
    bool failed = false;
    bool anyKey = false;
    bool stopped = false;

    for (const std::string& file : files) {
        const std::string name = ShownName(file);
        keys.begin(file);

        FileDecoding decoded;
        if (file == StandardInputArgument && options.standardInputClosed) {
            decoded.error = "Standard input is closed";
        } else {
            DecodeHooks hooks;
            hooks.progress = [&](const DecodeProgress& p) { progress.update(p); };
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
        if (!decoded.error.empty()) {
            err << "tonehark: " << name << ": " << Printable(decoded.error) << '\n';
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
        err << "tonehark: cannot write the keys to standard output\n";
        err.flush();
        return DecodeFailed;
    }
    if (stopped && stop != nullptr) {
        return StoppedBySignal + stop->cause();
    }
    if (failed) {
        return DecodeFailed;
    }
    return anyKey ? KeysDecoded : NoKeys;
}

}  // namespace tonehark
