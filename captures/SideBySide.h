#pragma once

#include "captures/StreamKeys.h"

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace tonehark {

// One stream's keys heard in its sound and sent as its events, put side by
// side: a key heard and sent at once (of one character, overlapping in
// time, within Slack) is one key `both`; one only heard `tones`, one only
// sent `event`. The keys are handed on in the order of their starts once
// nothing that could still be paired with them or come before them can
// come: once both the sound's analysis and the events have passed their
// ends (settle()).
class SideBySide {
public:
    static constexpr double Slack = 0.06;

    using Sink = std::function<void(const StreamKey&)>;

    // A key appended by the analysis of the sound, at `start` (seconds
    // from the capture's first packet), captured at `captured`.
    void toneBegan(char key, double start, double captured);
    // The earliest key of that character still sounding has ended, with
    // what was measured of it if given.
    void toneEnded(char key, double end, const KeyMeasures* measures = nullptr);
    // A telephone event, complete.
    void event(char key, double captured, const SentEvent& event);

    // Hands on the keys that end before both `tonesUpTo` (what the sound's
    // analysis has judged) and `eventsUpTo` (the events so far), in order.
    void settle(double tonesUpTo, double eventsUpTo, const Sink& sink);
    // The stream has ended: a key still sounding ends at `end`, and all go.
    void finish(double end, const Sink& sink);

    // What each kind had, for the stream's summary.
    bool anyTones() const { return AnyTones; }
    bool anyEvents() const { return AnyEvents; }
    const std::string& tones() const { return Tones; }
    const std::string& events() const { return Events; }
    bool disagree() const { return AnyTones && AnyEvents && OneWay; }

private:
    struct Pending {
        char key;
        double start;
        std::optional<double> end;
        double captured;
        std::optional<SentEvent> event;  // the event sent, if any
        bool heard;                      // in the sound
        std::optional<KeyMeasures> measures{};
    };
    void emit(const Pending& pending, const Sink& sink);

    std::deque<Pending> Heard;  // in the order of their starts
    std::deque<Pending> Sent;
    bool AnyTones = false;
    bool AnyEvents = false;
    bool OneWay = false;
    std::string Tones;
    std::string Events;
};

}  // namespace tonehark
