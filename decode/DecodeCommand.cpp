/*
 * Decodes each recording in turn and prints its keys as soon as it is done. The exit status
 * combines every outcome: any error gives DecodeFailed, otherwise KeysDecoded if any key was
 * found, else NoKeys.
 */
#include "decode/DecodeCommand.h"

#include "decode/FileDecoder.h"
#include "decode/Printable.h"
#include "decode/SoundInput.h"

#include <charconv>
#include <iterator>

namespace tonehark {

namespace {

// Seconds with two decimals and a full stop, whatever the locale says: the
// lines are read by programs.
std::string TimeOf(const DecodedKey& key)
{
    char text[32];
    // Fixed notation with two decimals: a key starting at sample 27563 is about 2.5000 s and
    // prints as 2.50, and 32 characters hold any such number.
    const auto written = std::to_chars(std::begin(text), std::end(text), key.seconds(), std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

// A recording's name as the lines for people show it.
std::string ShownName(const std::string& file)
{
    return file == StandardInputArgument ? StandardInputName : Printable(file);
}

}  // namespace

int RunDecode(const std::vector<std::string>& files, const DecodeOptions& options, std::ostream& out,
              std::ostream& err, ProgressMeter& progress)
{
    bool failed = false;
    bool anyKey = false;
    // The name prefix appears only with two or more recordings, so a single recording prints bare
    // keys.
    const bool named = files.size() > 1;

    for (const std::string& file : files) {
        const std::string name = ShownName(file);
        const std::string prefix = named ? name + ": " : std::string();

        FileDecoding decoded;
        // A closed standard input is refused before any reading, and no progress is started for
        // it.
        if (file == StandardInputArgument && options.standardInputClosed) {
            decoded.error = "Standard input is closed";
        } else {
            progress.start(name);
            decoded = DecodeFile(file, [&](const DecodeProgress& p) { progress.update(p); });
            progress.clear();
        }

        // A recording that opened but failed later still prints the keys decoded before the fault,
        // and then its error is reported below.
        if (decoded.opened) {
            if (options.times) {
                for (const DecodedKey& key : decoded.keys) {
                    out << prefix << TimeOf(key) << '\t' << key.key << '\n';
                }
            } else {
                out << prefix;
                for (const DecodedKey& key : decoded.keys) {
                    out << key.key;
                }
                out << '\n';
            }
            out.flush();
            anyKey = anyKey || !decoded.keys.empty();
        }
        if (!decoded.error.empty()) {
            err << "tonehark: " << name << ": " << Printable(decoded.error) << '\n';
            err.flush();
            failed = true;
        }
    }

    // Keys that could not be written are as good as lost.
    out.flush();
    if (!out) {
        err << "tonehark: cannot write the keys to standard output\n";
        failed = true;
    }
    // An error outranks keys: one failing recording among several with keys still gives
    // DecodeFailed.
    if (failed) {
        return DecodeFailed;
    }
    return anyKey ? KeysDecoded : NoKeys;
}

}  // namespace tonehark
