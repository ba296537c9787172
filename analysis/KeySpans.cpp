#include "analysis/KeySpans.h"

#include <algorithm>
#include <iterator>

namespace tonehark {

void KeySpans::keyAppendedOn(char key, std::int64_t at, int channel)
{
    Sounding.push_back(Keys.size());
    Keys.push_back({key, at, std::nullopt, channel});
}

void KeySpans::keyReleased(char key, std::int64_t at)
{
    const auto found = std::find_if(Sounding.begin(), Sounding.end(), [&](std::size_t i) { return Keys[i].key == key; });
    if (found != Sounding.end()) {
        Keys[*found].end = at;
        Sounding.erase(found);
    }
}

void KeySpans::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    const auto found = std::find_if(Sounding.begin(), Sounding.end(), [&](std::size_t i) { return Keys[i].key == key; });
    if (found != Sounding.end()) {
        Keys[*found].end = at;
        Keys[*found].measures = measures;
        Sounding.erase(found);
    }
}

void KeySpans::endAll(std::int64_t at)
{
    for (const std::size_t i : Sounding) {
        Keys[i].end = at;
    }
    Sounding.clear();
}

std::vector<DecodedKey> KeySpans::takeEnded()
{
    const auto firstSounding = std::find_if(Keys.begin(), Keys.end(), [](const DecodedKey& k) { return !k.end; });
    const auto taken = static_cast<std::size_t>(firstSounding - Keys.begin());
    std::vector<DecodedKey> ended(std::make_move_iterator(Keys.begin()), std::make_move_iterator(firstSounding));
    Keys.erase(Keys.begin(), firstSounding);
    for (std::size_t& i : Sounding) {
        i -= taken;
    }
    return ended;
}

}  // namespace tonehark
