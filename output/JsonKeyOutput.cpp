#include "output/JsonKeyOutput.h"

#include "output/Printable.h"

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

// One object on a line, compact, its members in the order of their names.
std::string Line(const Json& object)
{
    return object.dump() + '\n';
}

}  // namespace

JsonKeyOutput::JsonKeyOutput(KeyStream& stream, bool clock)
    : Stream(stream),
      Clock(clock)
{
}

void JsonKeyOutput::begin(const std::string& file, InputKind /*kind*/)
{
    File = file;
    Named = !file.empty();
    Spans = {};
    Heard.clear();
    ArrivedWall.reset();
}

void JsonKeyOutput::arrived(std::int64_t sample, WallClock::time_point wall)
{
    ArrivedSample = sample;
    ArrivedWall = wall;
}

void JsonKeyOutput::keyAppendedOn(char key, std::int64_t at, int channel)
{
    Spans.keyAppendedOn(key, at, channel);
    if (Clock) {
        // Known now, while the input is where the key was heard; the
        // object is written once the key ends.
        Heard.push_back(ArrivedWall ? HeardAt(*ArrivedWall, at, ArrivedSample) : WallClock::now());
    }
}

void JsonKeyOutput::keyReleased(char key, std::int64_t at)
{
    Spans.keyReleased(key, at);
    writeEnded();
}

void JsonKeyOutput::end(std::int64_t samples)
{
    Spans.endAll(samples);
    writeEnded();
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

void JsonKeyOutput::writeEnded()
{
    for (const DecodedKey& key : Spans.takeEnded()) {
        Json object = Json::object();
        if (Named) {
            AddName(object, File);
        }
        object["key"] = std::string(1, key.key);
        if (key.channel > 0) {
            object["channel"] = key.channel;
        }
        object["start"] = Seconds(key.start);
        object["end"] = Seconds(*key.end);
        if (Clock && !Heard.empty()) {
            object["time"] = WallClockText(Heard.front());
            Heard.pop_front();
        }
        Stream.write(Line(object));
    }
}

}  // namespace tonehark
