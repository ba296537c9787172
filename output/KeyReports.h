#pragma once

#include "analysis/KeySpans.h"
#include "output/TimedKeys.h"

#include <deque>
#include <optional>
#include <vector>

namespace tonehark {

// One line of a run's report: a key with what was measured of it, or a
// press that nearly made one.
struct KeyReport {
    bool rejected = false;
    DecodedKey key;         // a key (its end known)
    RejectedPress press;    // a press that nearly made a key
    std::optional<WallClock::time_point> heard;  // when it began by the wall clock, where asked
};

// The keys and the presses that nearly made one, handed out in the order
// in which they began, each once complete: a key once its end is known, a
// press once no key that began before it still sounds. (A press is judged
// after every key that began before it was appended, so that order holds.)
class KeyReports {
public:
    void appended(char key, std::int64_t at, int channel, std::optional<WallClock::time_point> heard = {});
    void released(char key, std::int64_t at, const KeyMeasures* measures);
    void rejected(const RejectedPress& press, std::optional<WallClock::time_point> heard = {});
    // The input ended at `at`: every key still sounding ends there.
    void endAll(std::int64_t at);
    // The reports complete so far, in order, taken.
    std::vector<KeyReport> takeReady();
    void clear();

private:
    KeySpans Spans;
    std::deque<std::optional<WallClock::time_point>> Heard;  // the keys', in the order appended
    std::deque<KeyReport> Presses;                           // in the order they began
};

}  // namespace tonehark
