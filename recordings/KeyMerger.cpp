#include "recordings/KeyMerger.h"

#include <algorithm>
#include <cstdint>

namespace tonehark {

KeyMerger::KeyMerger(KeyListener& out, int channels, int first)
    : Out(out), Channels(static_cast<std::size_t>(channels)), First(first)
{
    for (int i = 0; i < channels; ++i) {
        Channels[static_cast<std::size_t>(i)].told = &Told;
        Channels[static_cast<std::size_t>(i)].number = first + i;
    }
}

void KeyMerger::flush()
{
    // At one time a key that one channel takes up as another lets it go
    // is still one key: appends come first.
    std::stable_sort(Told.begin(), Told.end(), [](const Event& a, const Event& b) {
        return a.at < b.at || (a.at == b.at && a.appended && !b.appended);
    });
    for (const Event& event : Told) {
        if (event.rejectedUntil >= 0) {
            Out.pressRejectedOn(event.key, event.at, event.rejectedUntil, event.channel);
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
            }
        } else if ((key.live & bit) != 0) {
            key.live &= ~bit;
            if (key.live == 0) {
                Out.keyReleased(event.key, event.at);
                key.lastEnd = event.at;
            }
        } else {
            key.late &= ~bit;
        }
    }
    Told.clear();
}

}  // namespace tonehark
