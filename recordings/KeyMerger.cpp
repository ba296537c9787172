#include "recordings/KeyMerger.h"

#include <algorithm>
#include <cstdint>

namespace tonehark {

KeyMerger::KeyMerger(KeyListener& out, int channels, int first)
    : Out(out), Channels(static_cast<std::size_t>(channels)), First(first)
{
    for (int i = 0; i < channels; ++i) {
        Channels[static_cast<std::size_t>(i)].told = &Heard;
        Channels[static_cast<std::size_t>(i)].number = first + i;
    }
}

void KeyMerger::flush()
{
    // At one time a key that one channel takes up as another lets it go
    // is still one key: appends come first.
    std::vector<Event>& told = Heard.events;
    std::stable_sort(told.begin(), told.end(), [](const Event& a, const Event& b) {
        return a.at < b.at || (a.at == b.at && a.appended && !b.appended);
    });
    for (const Event& event : told) {
        if (event.rejected >= 0) {
            RejectedPress press = Heard.rejected[static_cast<std::size_t>(event.rejected)];
            press.channel = event.channel;
            Out.pressRejected(press);
            continue;
        }
        State& key = Keys[static_cast<unsigned char>(event.key) & 127u];
        const std::uint64_t bit = std::uint64_t{1} << ((event.channel - First) & 63);
        if (event.appended) {
            if (key.live != 0) {
                key.live |= bit;
            } else if (event.at <= key.lastEnd) {
                key.late |= bit;
            } else {
                Out.keyAppendedOn(event.key, event.at, event.channel);
                key.live = bit;
                key.channel = event.channel;
                key.measures.reset();
            }
        } else if ((key.live & bit) != 0) {
            key.live &= ~bit;
            if (event.channel == key.channel) {
                key.measures.reset();
                if (event.measures >= 0) key.measures = Heard.measures[static_cast<std::size_t>(event.measures)];
            }
            if (key.live == 0) {
                if (key.measures) {
                    Out.keyMeasured(event.key, event.at, *key.measures);
                } else {
                    Out.keyReleased(event.key, event.at);
                }
                key.lastEnd = event.at;
            }
        } else {
            key.late &= ~bit;
        }
    }
    told.clear();
    Heard.measures.clear();
    Heard.rejected.clear();
}

}  // namespace tonehark
