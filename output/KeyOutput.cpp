#include "output/KeyOutput.h"

#include "analysis/Block.h"
#include "output/Explanation.h"
#include "output/Printable.h"
#include "recordings/SoundInput.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace tonehark {

namespace {

const char* const FailedMark = "(failed)";

}  // namespace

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
    // The write that fails sets errno; nothing between it and the check
    // below changes it.
    const bool wasGood = static_cast<bool>(Out);
    errno = 0;
    Out << text;
    Out.flush();
    if (wasGood && !Out) {
        Error = errno;
    }
}

std::string KeyStream::error() const
{
    return Error != 0 ? std::strerror(Error) : std::string();
}

std::optional<ProfileVerdict> KeyOutput::judge(const KeyFigures& figures)
{
    if (Judged == nullptr) {
        return std::nullopt;
    }
    ProfileVerdict verdict = Judge(*Judged, figures);
    ++(verdict.pass ? Counted.passed : Counted.failed);
    return verdict;
}

std::string VerdictText(const ProfileVerdict& verdict)
{
    if (verdict.pass) {
        return "pass";
    }
    std::string text = "fail:";
    for (std::size_t i = 0; i < verdict.faults.size(); ++i) {
        text += (i == 0 ? " " : ", ") + verdict.faults[i];
    }
    return text;
}

std::string WriteFailure(const KeyOutput& keys)
{
    const std::string cause = keys.writeError();
    return "cannot write the keys to standard output" + (cause.empty() ? std::string() : ": " + cause);
}

std::string ShownName(const std::string& file)
{
    return file == StandardInputArgument ? StandardInputName : Printable(file);
}

std::string SecondsText(std::int64_t samples, int decimals)
{
    char text[32];
    const double seconds = static_cast<double>(samples) / CaptureRate;
    const auto written = std::to_chars(std::begin(text), std::end(text), seconds, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

TextKeyOutput::TextKeyOutput(KeyStream& stream, const TextKeyFormat& format)
    : Stream(stream),
      Format(format)
{
}

void TextKeyOutput::begin(const std::string& file, InputKind kind)
{
    resetTally();
    Reports.clear();
    Shown = ShownName(file);
    if (Format.table && !HeaderWritten) {
        Stream.write(TableLine(TableHeader(columns()), columns(), Format.tabs));
        HeaderWritten = true;
    }
    Prefix = Format.named ? ShownName(file) + ":" : std::string();
    Kind = kind;
    Channels = 0;
    LineOpen = false;
    Lined = false;
    Ended = false;
    ArrivedWall.reset();
    Sequence.reset();
    const bool live = kind != InputKind::File;
    const auto gap = Format.gap.value_or(live ? TextKeyFormat::DefaultGap : std::chrono::duration<double>::zero());
    if (!Format.times && gap.count() > 0) {
        Sequence.emplace(gap, live);
    }
}

void TextKeyOutput::arrived(std::int64_t sample, WallClock::time_point wall)
{
    ArrivedSample = sample;
    ArrivedWall = wall;
}

void TextKeyOutput::waited(std::int64_t analysed, KeySequence::Clock::time_point now)
{
    if (!Sequence) {
        return;
    }
    Sequence->analysed(analysed, now);
    if (LineOpen && Sequence->over(now)) {
        Stream.write("\n");
        LineOpen = false;
    }
}

std::string TextKeyOutput::timeText(std::int64_t at) const
{
    if (!Format.clock) {
        // The table tells its times to the millisecond, as it tells the tones.
        return SecondsText(at, Format.table ? 3 : 2);
    }
    return WallClockText(ArrivedWall ? HeardAt(*ArrivedWall, at, ArrivedSample) : WallClock::now());
}

TableColumns TextKeyOutput::columns() const
{
    TableColumns c;
    c.file = Format.named;
    c.fileWidth = Format.nameWidth;
    c.verdict = profile() != nullptr || Format.explain;
    c.timeWidth = Format.clock ? static_cast<int>(WallClockText(WallClock::time_point{}).size()) : 8;
    return c;
}

void TextKeyOutput::writeRows()
{
    const TableColumns c = columns();
    for (const KeyReport& report : Reports.takeReady()) {
        const std::optional<KeyFigures> figures = ReportFigures(report);
        TableRow row;
        row.file = Shown;
        row.figures = figures;
        if (report.rejected) {
            row.time = timeText(report.press.start);
            row.key = report.press.key;
            row.channel = report.press.channel;
            row.verdict = "no key: " + Explanation(report.press);
        } else {
            row.time = timeText(report.key.start);
            row.key = report.key.key;
            row.channel = report.key.channel;
            const std::optional<ProfileVerdict> verdict = figures ? judge(*figures) : std::nullopt;
            row.verdict = verdict ? VerdictText(*verdict) : figures ? "key" : "-";
        }
        if (Format.table) {
            Stream.write(TableLine(TableCells(row, c), c, Format.tabs));
        }
    }
}

void TextKeyOutput::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    if (Sequence) {
        Sequence->released(at);
    }
    if (reporting()) {
        Reports.released(key, at, &measures);
        writeRows();
    }
}

void TextKeyOutput::pressRejected(const RejectedPress& press)
{
    if (Format.table && Format.explain) {
        Reports.rejected(press);
        writeRows();
    }
}

void TextKeyOutput::keyAppendedOn(char key, std::int64_t at, int channel)
{
    if (reporting()) {
        Reports.appended(key, at, channel);
    }
    if (Format.table) {
        return;
    }
    const std::string start = Prefix.empty() ? std::string() : Prefix + ' ';
    if (Format.times) {
        std::string line = start + timeText(at) + '\t' + key;
        if (Channels > 1 && channel > 0) {
            line += '\t' + std::to_string(channel);
        }
        Stream.write(line + '\n');
        return;
    }
    if (Sequence && Sequence->appended(at) && LineOpen) {
        Stream.write("\n");
        LineOpen = false;
    }
    Stream.write(LineOpen ? std::string(1, key) : start + key, true);
    LineOpen = true;
    Lined = true;
}

void TextKeyOutput::keyReleased(char key, std::int64_t at)
{
    if (Sequence) {
        Sequence->released(at);
    }
    if (reporting()) {
        Reports.released(key, at, nullptr);
        writeRows();
    }
}

void TextKeyOutput::end(std::int64_t samples)
{
    if (reporting()) {
        Reports.endAll(samples);
        writeRows();
    }
    Ended = true;
    // A recording's line waits for its summary, which tells whether it
    // failed; a capture has none.
    if (Kind == InputKind::Capture) {
        endLine(false);
    }
}

void TextKeyOutput::finished(const std::string& /*file*/, const RecordingSummary& summary)
{
    // A signal that came before the input was opened leaves it unread:
    // nothing to say of it.
    if (summary.stopped && summary.error.empty() && !Ended) {
        return;
    }
    endLine(!summary.error.empty());
}

std::string StreamEnds(const StreamId& stream)
{
    return stream.source.text() + " \u2192 " + stream.destination.text();
}

void TextKeyOutput::streamKey(const StreamId& stream, const std::string& /*codec*/, const StreamKey& key)
{
    // A key heard is judged where a profile is given; one only sent as an
    // event has nothing to judge.
    const std::optional<KeyFigures> figures = StreamKeyFigures(key);
    const std::optional<ProfileVerdict> verdict = figures ? judge(*figures) : std::nullopt;
    if (Format.table) {
        // A row per key (the figures of one heard), and after its cells
        // how it came and its stream.
        TableRow row;
        row.file = Shown;
        row.time = SecondsText(std::llround(key.start * CaptureRate), 3);
        row.key = key.key;
        row.figures = figures;
        row.verdict = verdict ? VerdictText(*verdict) : "key";
        const TableColumns c = columns();
        std::vector<std::string> cells = TableCells(row, c);
        cells.back() += std::string(Format.tabs ? "\t" : "  ") + ViaName(key.via) + (Format.tabs ? '\t' : ' ') +
                        StreamEnds(stream) + ' ' + stream.ssrcText();
        Stream.write(TableLine(cells, c, Format.tabs));
        Lined = true;
        return;
    }
    if (Format.times) {
        const std::string start = Prefix.empty() ? std::string() : Prefix + ' ';
        const auto at = static_cast<std::int64_t>(std::llround(key.start * CaptureRate));
        Stream.write(start + SecondsText(at) + '\t' + key.key + '\t' + ViaName(key.via) + '\t' + StreamEnds(stream) +
                     ' ' + stream.ssrcText() + '\n');
        Lined = true;
        return;
    }
    // Marked only where the stream's kinds turn out to differ: kept with
    // its way until the stream ends.
    std::string& keys = StreamLines[stream];
    keys += key.key;
    keys += key.via == KeyVia::Both ? 'b' : key.via == KeyVia::Tones ? 't' : 'e';
}

void TextKeyOutput::streamEnded(const StreamSummary& summary)
{
    const auto found = StreamLines.find(summary.id);
    const std::string keys = found != StreamLines.end() ? found->second : std::string();
    if (found != StreamLines.end()) StreamLines.erase(found);
    if (Format.times || Format.table) {
        return;
    }
    std::string line = Prefix.empty() ? std::string() : Prefix + ' ';
    line += StreamEnds(summary.id) + ' ' + Printable(summary.codec) + " ssrc " + summary.id.ssrcText();
    if (summary.encrypted) line += " (encrypted)";
    line += ':';
    if (!keys.empty()) line += ' ';
    for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
        const char way = keys[i + 1];
        if (summary.disagree && way != 'b') {
            line += std::string("[") + keys[i] + (way == 't' ? " tones]" : " event]");
        } else {
            line += keys[i];
        }
    }
    Stream.write(line + '\n');
    Lined = true;
}

void TextKeyOutput::endLine(bool failed)
{
    if (Sequence) {
        Sequence->close();
    }
    if (Format.times || Format.table) {
        return;  // a line per key, none for the input
    }
    if (LineOpen) {
        Stream.write(failed ? std::string(" ") + FailedMark + '\n' : std::string("\n"));
    } else if (!Lined || failed) {
        // An input without keys, or one that failed after its lines, has a
        // line of its own.
        std::string line = Prefix;
        if (failed) {
            line += (line.empty() ? "" : " ") + std::string(FailedMark);
        }
        Stream.write(line + '\n');
    }
    LineOpen = false;
    Lined = true;
}

}  // namespace tonehark
