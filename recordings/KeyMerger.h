#pragma once

#include "analysis/KeyDetector.h"

#include <array>
#include <limits>
#include <cstdint>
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
// shorter press is judged sooner) joins it all the same, silently. Presses
// that nearly made a key are handed on as each channel told them.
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
    struct Event {
        std::int64_t at;
        bool appended;
        char key;
        int channel;
        std::int64_t rejectedUntil = -1;  // a press that nearly made a key, to there
    };
    class Channel : public KeyListener {
    public:
        void keyAppended(char key, std::int64_t at) override { told->push_back({at, true, key, number}); }
        void keyReleased(char key, std::int64_t at) override { told->push_back({at, false, key, number}); }
        void pressRejected(char key, std::int64_t start, std::int64_t end) override
        {
            told->push_back({start, false, key, number, end});
        }

        std::vector<Event>* told = nullptr;
        int number = 0;
    };

    KeyListener& Out;
    std::vector<Channel> Channels;
    std::vector<Event> Told;
    // For each key character: the channels on which the key told now
    // sounds (bit c - first for channel c), those that joined it after it
    // was told released, and where the last one told ended.
    struct State {
        std::uint64_t live = 0;
        std::uint64_t late = 0;
        std::int64_t lastEnd = std::numeric_limits<std::int64_t>::min();
    };
    std::array<State, 128> Keys{};
    int First;
};

}  // namespace tonehark
