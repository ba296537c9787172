#include "output/KeyOutput.h"

#include "analysis/Block.h"
#include "output/Printable.h"
#include "recordings/SoundInput.h"

#include <charconv>
#include <iterator>

namespace tonehark {

KeyStream::KeyStream(std::ostream& out, ProgressMeter* progress, bool sharesTerminal)
    : Out(out),
      Progress(progress),
      SharesTerminal(sharesTerminal)
{
}

void KeyStream::write(const std::string& text, bool lineOpen)
{
    if (Progress != nullptr) {
        Progress->clear();
        Progress->hold(SharesTerminal && lineOpen);
    }
    Out << text;
    Out.flush();
}

std::string ShownName(const std::string& file)
{
    return file == StandardInputArgument ? StandardInputName : Printable(file);
}

std::string SecondsText(std::int64_t samples)
{
    char text[32];
    const double seconds = static_cast<double>(samples) / CaptureRate;
    const auto written = std::to_chars(std::begin(text), std::end(text), seconds, std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

TextKeyOutput::TextKeyOutput(KeyStream& stream, bool times, bool named)
    : Stream(stream),
      Times(times),
      Named(named)
{
}

void TextKeyOutput::begin(const std::string& file)
{
    Prefix = Named ? ShownName(file) + ": " : std::string();
    LineOpen = false;
}

void TextKeyOutput::keyAppended(char key, std::int64_t at)
{
    if (Times) {
        Stream.write(Prefix + SecondsText(at) + '\t' + key + '\n');
        return;
    }
    Stream.write(LineOpen ? std::string(1, key) : Prefix + key, true);
    LineOpen = true;
}

void TextKeyOutput::end(std::int64_t /*samples*/)
{
    if (!Times) {
        // A recording without keys gets its line too.
        Stream.write(LineOpen ? std::string("\n") : Prefix + '\n');
    }
    LineOpen = false;
}

}  // namespace tonehark
