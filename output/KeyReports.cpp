#include "output/KeyReports.h"

#include <limits>

namespace tonehark {

void KeyReports::appended(char key, std::int64_t at, int channel, std::optional<WallClock::time_point> heard)
{
    Spans.keyAppendedOn(key, at, channel);
    Heard.push_back(heard);
}

void KeyReports::released(char key, std::int64_t at, const KeyMeasures* measures)
{
    if (measures != nullptr) {
        Spans.keyMeasured(key, at, *measures);
    } else {
        Spans.keyReleased(key, at);
    }
}

void KeyReports::rejected(const RejectedPress& press, std::optional<WallClock::time_point> heard)
{
    KeyReport report;
    report.rejected = true;
    report.press = press;
    report.heard = heard;
    Presses.push_back(report);
}

void KeyReports::endAll(std::int64_t at)
{
    Spans.endAll(at);
}

std::vector<KeyReport> KeyReports::takeReady()
{
    std::vector<KeyReport> ready;
    const auto pressesBefore = [&](std::int64_t at) {
        while (!Presses.empty() && Presses.front().press.start < at) {
            ready.push_back(std::move(Presses.front()));
            Presses.pop_front();
        }
    };
    for (DecodedKey& key : Spans.takeEnded()) {
        pressesBefore(key.start);
        KeyReport report;
        report.key = std::move(key);
        report.heard = Heard.front();
        Heard.pop_front();
        ready.push_back(std::move(report));
    }
    // The presses that began before every key that still sounds.
    pressesBefore(Spans.keys().empty() ? std::numeric_limits<std::int64_t>::max() : Spans.keys().front().start);
    return ready;
}

void KeyReports::clear()
{
    Spans = {};
    Heard.clear();
    Presses.clear();
}

}  // namespace tonehark
