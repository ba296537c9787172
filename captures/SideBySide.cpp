#include "captures/SideBySide.h"

#include <algorithm>

namespace tonehark {

void SideBySide::toneBegan(char key, double start, double captured)
{
    const Pending pending{key, start, std::nullopt, captured, std::nullopt, true};
    // Appended in the order of their starts, but a shorter press may be
    // judged before a longer one that began earlier.
    const auto place = std::upper_bound(Heard.begin(), Heard.end(), start,
                                        [](double s, const Pending& p) { return s < p.start; });
    Heard.insert(place, pending);
}

void SideBySide::toneEnded(char key, double end, const KeyMeasures* measures)
{
    for (Pending& p : Heard) {
        if (p.key == key && !p.end) {
            p.end = std::max(end, p.start);
            if (measures != nullptr) p.measures = *measures;
            return;
        }
    }
}

void SideBySide::event(char key, double captured, const SentEvent& sent)
{
    const Pending pending{key, sent.start, sent.end, captured, sent, false};
    const auto place = std::upper_bound(Sent.begin(), Sent.end(), sent.start,
                                        [](double s, const Pending& p) { return s < p.start; });
    Sent.insert(place, pending);
}

void SideBySide::settle(double tonesUpTo, double eventsUpTo, const Sink& sink)
{
    const double upTo = std::min(tonesUpTo, eventsUpTo);
    for (;;) {
        const bool heardFirst =
            !Heard.empty() && (Sent.empty() || Heard.front().start <= Sent.front().start);
        if (Heard.empty() && Sent.empty()) return;
        Pending& front = heardFirst ? Heard.front() : Sent.front();
        if (!front.end || *front.end > upTo) return;
        if (heardFirst) {
            // Any event that overlaps it has begun before its end, and is
            // known: paired with the first of its character, unless one was
            // paired with it before (a second event is a key of its own).
            Pending tone = front;
            Heard.pop_front();
            const auto paired = tone.event ? Sent.end() : std::find_if(Sent.begin(), Sent.end(), [&](const Pending& s) {
                return s.key == tone.key && s.start < *tone.end + Slack && *s.end + Slack > tone.start;
            });
            if (paired != Sent.end()) {
                tone.event = paired->event;
                Sent.erase(paired);
            }
            emit(tone, sink);
        } else {
            // A tone that overlaps it would have begun by now; heard keys
            // are in the order of their starts, so it is not among them.
            Pending sent = front;
            Sent.pop_front();
            const auto paired = std::find_if(Heard.begin(), Heard.end(), [&](const Pending& h) {
                return h.key == sent.key && !h.event && h.start < *sent.end + Slack &&
                       (!h.end || *h.end + Slack > sent.start);
            });
            if (paired != Heard.end()) {
                // Told with the tone, as `both`.
                paired->event = sent.event;
                continue;
            }
            emit(sent, sink);
        }
    }
}

void SideBySide::finish(double end, const Sink& sink)
{
    for (Pending& p : Heard) {
        if (!p.end) p.end = std::max(end, p.start);
    }
    settle(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), sink);
}

void SideBySide::emit(const Pending& pending, const Sink& sink)
{
    StreamKey key;
    key.key = pending.key;
    key.start = pending.start;
    key.end = *pending.end;
    key.captured = pending.captured;
    key.event = pending.event;
    key.measures = pending.measures;
    key.via = !pending.heard ? KeyVia::Event : pending.event ? KeyVia::Both : KeyVia::Tones;
    if (key.via != KeyVia::Event) {
        AnyTones = true;
        Tones += key.key;
    }
    if (key.via != KeyVia::Tones) {
        AnyEvents = true;
        Events += key.key;
    }
    OneWay = OneWay || key.via != KeyVia::Both;
    sink(key);
}

}  // namespace tonehark
