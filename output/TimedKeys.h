#pragma once

#include "profiles/KeyFigures.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

using WallClock = std::chrono::system_clock;

// A wall-clock time as the window's lines of keys give it: local time in the
// extended ISO 8601 form with milliseconds and the offset from UTC,
// "2025-03-14T15:09:26.535+01:00", whatever the locale says.
std::string WallClockText(WallClock::time_point when);

// When a key was heard: `now`, as the block that ends `analysed` samples
// into the capture is analysed, less the sound after the key, which was
// heard `at` samples into it (11,025 a second).
WallClock::time_point HeardAt(WallClock::time_point now, std::int64_t at, std::int64_t analysed);

// How a text changed: `removed` units from `at` on gave way to `inserted`
// new ones.
struct TextEdit {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool operator==(const TextEdit&) const = default;
};

// The edit that makes `after` of `before`: all but the longest common start
// and end. Where repeated characters leave that open ("55" to "5"), the
// edit is put where the cursor stands afterwards, `cursor` units into
// `after`, as a user's typing or deleting leaves it.
TextEdit Difference(std::u16string_view before, std::u16string_view after, std::optional<std::size_t> cursor = {});

// The keys decoded into a text that the user may also edit, each with the
// wall-clock time at which it was heard. Places count the text's own units
// (UTF-16 code units in the window's text box). A key keeps its time while
// it stays in the text; text that the user types, pastes or brings back
// with undo has none, and a key that an edit removes (Clear included) is
// gone.
class TimedKeys {
public:
    struct Key {
        std::size_t place;
        char key;
        WallClock::time_point heard;
        std::uint64_t id = 0;  // which key it is, however the text moves it
        // What was measured of it, once its tones have ended.
        std::optional<KeyFigures> figures{};
        // The same key in the same place (whatever its id).
        bool operator==(const Key& other) const
        {
            return place == other.place && key == other.key && heard == other.heard && figures == other.figures;
        }
    };

    // The key at `place` was decoded at `heard`; the key's id, by which its
    // measures are told.
    std::uint64_t heard(std::size_t place, char key, WallClock::time_point heard);
    // What was measured of the key `id`, if it is still in the text.
    void measured(std::uint64_t id, const KeyFigures& figures);
    // The text changed by `edit`: keys in what was removed go, keys after
    // it move with it.
    void edited(const TextEdit& edit);

    // The keys in places `from` to `to` (not included), in the text's order.
    std::vector<Key> between(std::size_t from, std::size_t to) const;
    const std::vector<Key>& all() const { return Keys; }

private:
    std::vector<Key> Keys;  // in order of place
    std::uint64_t LastId = 0;
};

// One line a key, "TIME<TAB>KEY", its time as WallClockText gives it.
std::string TimedKeyLines(const std::vector<TimedKeys::Key>& keys);

}  // namespace tonehark
