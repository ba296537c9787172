#include "output/JsonKeyOutput.h"

#include "output/Printable.h"

#include <nlohmann/json.hpp>

#include <cmath>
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
