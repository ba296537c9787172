#pragma once

#include "analysis/KeyDetector.h"

#include <array>
#include <limits>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonehark {

// The keys of a recording's channels, analysed apart, as one stream of keys:
// each channel's keys in the order of their times, a key heard on two
// channels at once (its presses overlapping, as on a recording of both sides
// of a line) being one key, appended as the first channel heard it and
// released as the last let it go. The channels tell their keys as they are
// judged; what they told is handed on in the order of the times at each
// flush(), which comes when every channel has been analysed as far. A
// channel's key that comes after the key it overlaps was told released (a
// shorter press is judged sooner) joins it all the same, silently. A key's
// measures are those of the channel that appended it. Presses that nearly
// made a key are handed on as each channel told them, with its number.
class KeyMerger {
public:
    // `out` hears of the keys; `channels` are numbered from `first` on (1
    // for the first channel of the recording).
    KeyMerger(KeyListener& out, int channels, int first = 1);

    // What channel i (0 for the first given) tells its keys to.
    KeyListener& channel(int i) { return Channels[static_cast<std::size_t>(i)]; }
    // Hands on, in the order of their times, what the channels told since
    // the last flush.
    void flush();

private:
    // What a channel told; a release's measures and a press that nearly
    // made a key are kept beside, so that the events stay small to sort.
    struct Event {
        std::int64_t at;
        bool appended;
        char key;
        int channel;
        int measures = -1;  // of a release: its place in Measures
        int rejected = -1;  // a press that nearly made a key: its place in Rejected
    };
    struct Told {
        std::vector<Event> events;
        std::vector<KeyMeasures> measures;
        std::vector<RejectedPress> rejected;
    };
    class Channel : public KeyListener {
    public:
        void keyAppended(char key, std::int64_t at) override { told->events.push_back({at, true, key, number}); }
        void keyReleased(char key, std::int64_t at) override { told->events.push_back({at, false, key, number}); }
        void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
        {
            told->events.push_back({at, false, key, number, static_cast<int>(told->measures.size())});
            told->measures.push_back(measures);
        }
        void pressRejected(const RejectedPress& press) override
        {
            told->events.push_back({press.start, false, press.key, number, -1, static_cast<int>(told->rejected.size())});
            told->rejected.push_back(press);
        }

        Told* told = nullptr;
        int number = 0;
    };

    KeyListener& Out;
    std::vector<Channel> Channels;
    Told Heard;
    // For each key character: the channels on which the key told now
    // sounds (bit c - first for channel c), those that joined it after it
    // was told released, and where the last one told ended; the channel
    // that appended the key told now, and what that channel measured of it.
    struct State {
        std::uint64_t live = 0;
        std::uint64_t late = 0;
        std::int64_t lastEnd = std::numeric_limits<std::int64_t>::min();
        int channel = 0;
        std::optional<KeyMeasures> measures;
    };
    std::array<State, 128> Keys{};
    int First;
};

}  // namespace tonehark
