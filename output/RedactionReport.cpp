#include "output/RedactionReport.h"

#include "output/Printable.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tonehark {

namespace {

using Json = nlohmann::json;

// Seconds to the millisecond; a whole second without a fraction.
Json Seconds(double seconds)
{
    seconds = std::round(seconds * 1000) / 1000;
    if (seconds == std::floor(seconds) && std::fabs(seconds) < 9.0e15) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

// A name as JSON holds it: UTF-8, with the exact bytes beside it when they
// are not.
void AddName(Json& object, const std::string& member, const std::string& name)
{
    const std::string valid = ValidUtf8(name);
    object[member] = valid;
    if (valid != name) {
        object[member + "_escaped"] = Printable(name);
    }
}

}  // namespace

void RedactionReport::muted(const std::string& file, const MutedPress& press)
{
    Json object = Json::object();
    AddName(object, "file", file);
    object[press.nearMiss ? "rejected" : "key"] = std::string(1, press.key);
    if (press.channel > 0) {
        object["channel"] = press.channel;
    }
    if (press.stream) {
        object["stream"] = *press.stream;
    }
    object["start"] = Seconds(press.start);
    object["end"] = Seconds(press.end);
    Stream.write(object.dump() + '\n');
}

void RedactionReport::finished(const std::string& file, const std::string& output, const RedactionSummary& summary)
{
    Json object = Json::object();
    AddName(object, "file", file);
    AddName(object, "output", output);
    object["duration"] = Seconds(summary.seconds);
    object["muted"] = summary.muted;
    if (!summary.error.empty()) {
        object["error"] = ValidUtf8(summary.error);
    }
    object["status"] = !summary.error.empty() ? "failed" : summary.stopped ? "stopped" : "redacted";
    Stream.write(object.dump() + '\n');
}

}  // namespace tonehark
