#include "output/JsonKeyOutput.h"

#include "output/Explanation.h"
#include "output/KeyTable.h"
#include "output/Printable.h"
#include "profiles/KeyFigures.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdint>

namespace tonehark {

namespace {

using Json = nlohmann::json;

// Seconds to the millisecond; a whole second is written without a fraction.
Json Seconds(std::int64_t samples)
{
    const double seconds = std::round(static_cast<double>(samples) * 1000.0 / CaptureRate) / 1000.0;
    if (seconds == std::floor(seconds) && std::fabs(seconds) < 9.0e15) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

// Seconds given as such, to the millisecond.
Json SecondsOf(double seconds)
{
    const double rounded = std::round(seconds * 1000.0) / 1000.0;
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 9.0e15) {
        return static_cast<std::int64_t>(rounded);
    }
    return rounded;
}

// "2025-03-14T14:09:26.535Z": a capture time, seconds since 1970, in UTC.
std::string UtcText(double seconds)
{
    const auto milliseconds = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    const auto whole = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    const int fraction = static_cast<int>(milliseconds - static_cast<std::int64_t>(whole) * 1000);
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
    return text;
}

void AddName(Json& object, const std::string& file)
{
    const std::string name = ValidUtf8(file);
    object["file"] = name;
    // Stray bytes became U+FFFD on the way; the exact name is kept beside.
    if (name != file) {
        object["file_escaped"] = Printable(file);
    }
}

// A figure to `decimals` places (0 without a sign).
double Rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return rounded == 0 ? 0.0 : rounded;
}

// What was measured of a key, as its object's members.
void AddFigures(Json& object, const KeyFigures& f)
{
    object["low_hz"] = Rounded(f.lowHz, 1);
    object["high_hz"] = Rounded(f.highHz, 1);
    object["low_error"] = Rounded(f.lowError, 2);
    object["high_error"] = Rounded(f.highError, 2);
    object["low_dbfs"] = Rounded(f.lowDbfs, 1);
    object["high_dbfs"] = Rounded(f.highDbfs, 1);
    object["low_dbm0"] = Rounded(f.lowDbm0, 1);
    object["high_dbm0"] = Rounded(f.highDbm0, 1);
    object["twist_db"] = Rounded(f.twistDb, 1);
    object["snr_db"] = Rounded(f.snrDb, 1);
    if (f.pauseMs) {
        object["pause"] = Rounded(*f.pauseMs / 1000, 3);
    }
}

// One object on a line, compact, its members in the order of their names.
std::string Line(const Json& object)
{
    return object.dump() + '\n';
}

}  // namespace

JsonKeyOutput::JsonKeyOutput(KeyStream& stream, bool clock, bool explain)
    : Stream(stream),
      Clock(clock),
      Explain(explain)
{
}

void JsonKeyOutput::begin(const std::string& file, InputKind /*kind*/)
{
    File = file;
    Named = !file.empty();
    Reports.clear();
    resetTally();
    ArrivedWall.reset();
}

void JsonKeyOutput::arrived(std::int64_t sample, WallClock::time_point wall)
{
    ArrivedSample = sample;
    ArrivedWall = wall;
}

std::optional<WallClock::time_point> JsonKeyOutput::heard(std::int64_t at) const
{
    if (!Clock) {
        return std::nullopt;
    }
    // Known now, while the input is where the key was heard; the object is
    // written once the key ends.
    return ArrivedWall ? HeardAt(*ArrivedWall, at, ArrivedSample) : WallClock::now();
}

void JsonKeyOutput::keyAppendedOn(char key, std::int64_t at, int channel)
{
    Reports.appended(key, at, channel, heard(at));
}

void JsonKeyOutput::keyReleased(char key, std::int64_t at)
{
    Reports.released(key, at, nullptr);
    writeReady();
}

void JsonKeyOutput::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    Reports.released(key, at, &measures);
    writeReady();
}

void JsonKeyOutput::pressRejected(const RejectedPress& press)
{
    if (Explain) {
        Reports.rejected(press, heard(press.start));
        writeReady();
    }
}

void JsonKeyOutput::end(std::int64_t samples)
{
    Reports.endAll(samples);
    writeReady();
}

void JsonKeyOutput::finished(const std::string& file, const RecordingSummary& summary)
{
    Json object = Json::object();
    AddName(object, file);
    object["duration"] = Seconds(summary.samples);
    object["keys"] = summary.keys;
    if (!summary.error.empty()) {
        object["error"] = ValidUtf8(summary.error);
    }
    object["status"] = !summary.error.empty() ? "failed" : summary.stopped ? "stopped" : "decoded";
    if (summary.capture) {
        object["duration"] = SecondsOf(summary.capture->seconds);
        object["streams"] = summary.capture->streams;
        object["packets"] = summary.capture->packets;
    }
    Stream.write(Line(object));
}

void JsonKeyOutput::streamKey(const StreamId& stream, const std::string& /*codec*/, const StreamKey& key)
{
    Json object = Json::object();
    if (Named) {
        AddName(object, File);
    }
    object["key"] = std::string(1, key.key);
    object["stream"] = stream.text();
    object["via"] = ViaName(key.via);
    object["start"] = SecondsOf(key.start);
    object["end"] = SecondsOf(key.end);
    object["time"] = UtcText(key.captured);
    if (key.event) {
        if (key.via == KeyVia::Both) {
            object["event_start"] = SecondsOf(key.event->start);
            object["event_end"] = SecondsOf(key.event->end);
        }
        object["volume"] = -key.event->volume;
        object["ended"] = key.event->ended;
    }
    if (const std::optional<KeyFigures> figures = StreamKeyFigures(key)) {
        // Measured where its tones were heard.
        AddFigures(object, *figures);
        if (const std::optional<ProfileVerdict> verdict = judge(*figures)) {
            object["verdict"] = verdict->pass ? "pass" : "fail";
            object["faults"] = verdict->faults;
        }
    }
    Stream.write(Line(object));
}

void JsonKeyOutput::streamEnded(const StreamSummary& summary)
{
    Json object = Json::object();
    if (Named) {
        AddName(object, File);
    }
    object["stream"] = summary.id.text();
    object["codec"] = ValidUtf8(summary.codec);
    object["packets"] = summary.packets;
    object["lost"] = summary.lost;
    object["duplicates"] = summary.duplicates;
    object["start"] = SecondsOf(summary.start);
    object["duration"] = SecondsOf(summary.duration);
    object["keys"] = summary.keys;
    if (summary.tones) object["tones"] = *summary.tones;
    if (summary.events) object["events"] = *summary.events;
    if (summary.encrypted) object["encrypted"] = true;
    if (!summary.unread.empty()) object["unread"] = ValidUtf8(summary.unread);
    Stream.write(Line(object));
}

void JsonKeyOutput::writeReady()
{
    for (const KeyReport& report : Reports.takeReady()) {
        Json object = Json::object();
        if (Named) {
            AddName(object, File);
        }
        const int channel = report.rejected ? report.press.channel : report.key.channel;
        if (channel > 0) {
            object["channel"] = channel;
        }
        const std::optional<KeyFigures> figures = ReportFigures(report);
        if (figures) {
            AddFigures(object, *figures);
        }
        if (report.rejected) {
            const RejectedPress& press = report.press;
            object["rejected"] = std::string(1, press.key);
            object["start"] = Seconds(press.start);
            object["end"] = Seconds(press.end);
            object["rule"] = PressRuleName(press.rule);
            object["value"] = Rounded(press.value, 2);
            object["limit"] = Rounded(press.limit, 2);
            object["reason"] = Explanation(press);
        } else {
            object["key"] = std::string(1, report.key.key);
            object["start"] = Seconds(report.key.start);
            object["end"] = Seconds(*report.key.end);
            if (figures) {
                if (const std::optional<ProfileVerdict> verdict = judge(*figures)) {
                    object["verdict"] = verdict->pass ? "pass" : "fail";
                    object["faults"] = verdict->faults;
                }
            }
        }
        if (report.heard) {
            object["time"] = WallClockText(*report.heard);
        }
        Stream.write(Line(object));
    }
}

}  // namespace tonehark
