#include "output/TimedKeys.h"

#include "analysis/Block.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tonehark {

std::string WallClockText(WallClock::time_point when)
{
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch());
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(milliseconds).count();
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff / 60;
    const long offsetMinutes = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(milliseconds.count() % 1000), offset < 0 ? '-' : '+', offsetMinutes / 60,
                  offsetMinutes % 60);
    return text;
}

WallClock::time_point HeardAt(WallClock::time_point now, std::int64_t at, std::int64_t analysed)
{
    const std::chrono::duration<double> after(static_cast<double>(std::max<std::int64_t>(analysed - at, 0)) /
                                              CaptureRate);
    return now - std::chrono::duration_cast<WallClock::duration>(after);
}

TextEdit Difference(std::u16string_view before, std::u16string_view after, std::optional<std::size_t> cursor)
{
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    std::size_t end = 0;
    while (end < shorter - start && before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    // The common start may have taken characters that are the edit's own:
    // "55" to "5" is the first "5" deleted as well as the second. What the
    // cursor says decides, if it can: an insertion ends at the cursor, a
    // deletion is where the cursor is.
    const std::size_t removed = before.size() - start - end;
    const std::size_t inserted = after.size() - start - end;
    if (cursor && (removed == 0) != (inserted == 0)) {
        const std::size_t at = *cursor >= inserted ? *cursor - inserted : start;
        // The edit may move back from `start` across characters that repeat
        // what it took: before[at, start) equals the same stretch after it.
        const std::size_t length = removed + inserted;
        const std::u16string_view longer = removed > 0 ? before : after;
        bool fits = at <= start;
        for (std::size_t i = at; fits && i < start; ++i) {
            fits = longer[i] == longer[i + length];
        }
        if (fits) {
            return {at, removed, inserted};
        }
    }
    return {start, removed, inserted};
}

std::uint64_t TimedKeys::heard(std::size_t place, char key, WallClock::time_point heard)
{
    const auto at = std::lower_bound(Keys.begin(), Keys.end(), place,
                                     [](const Key& k, std::size_t p) { return k.place < p; });
    const Key told{place, key, heard, ++LastId};
    if (at != Keys.end() && at->place == place) {
        *at = told;
    } else {
        Keys.insert(at, told);
    }
    return LastId;
}

void TimedKeys::measured(std::uint64_t id, const KeyFigures& figures)
{
    const auto found = std::find_if(Keys.begin(), Keys.end(), [&](const Key& k) { return k.id == id; });
    if (found != Keys.end()) {
        found->figures = figures;
    }
}

void TimedKeys::edited(const TextEdit& edit)
{
    if (Keys.empty() || Keys.back().place < edit.at) {
        return;  // after the last key, as each key appended is
    }
    std::vector<Key> kept;
    kept.reserve(Keys.size());
    for (Key k : Keys) {
        if (k.place < edit.at) {
            kept.push_back(k);
        } else if (k.place >= edit.at + edit.removed) {
            k.place = k.place - edit.removed + edit.inserted;
            kept.push_back(k);
        }
    }
    Keys = std::move(kept);
}

std::vector<TimedKeys::Key> TimedKeys::between(std::size_t from, std::size_t to) const
{
    std::vector<Key> keys;
    std::copy_if(Keys.begin(), Keys.end(), std::back_inserter(keys),
                 [&](const Key& k) { return k.place >= from && k.place < to; });
    return keys;
}

std::string TimedKeyLines(const std::vector<TimedKeys::Key>& keys)
{
    std::string lines;
    for (const TimedKeys::Key& k : keys) {
        lines += WallClockText(k.heard) + '\t' + k.key + '\n';
    }
    return lines;
}

}  // namespace tonehark
