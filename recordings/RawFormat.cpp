#include "recordings/RawFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace tonehark {

namespace {

struct Encoding {
    std::string_view name;
    int format;
    // What arecord -f and sox (its raw file types and -e names) call the
    // same layout, where they have a name for it. sox's short names mean
    // the machine's own byte order, little-endian on every machine the
    // program is built for. arecord's S24_LE is 24 bits in 4 bytes, which
    // is not this layout (S24_3LE is).
    std::array<std::string_view, 4> others;
};

constexpr std::array<Encoding, 10> Encodings{{
    {"s8", SF_FORMAT_PCM_S8, {"sb"}},
    {"u8", SF_FORMAT_PCM_U8, {"ub"}},
    {"s16le", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, {"S16_LE", "s16", "sw"}},
    {"s16be", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, {"S16_BE"}},
    {"s24le", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, {"S24_3LE", "s24"}},
    {"s32le", SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE, {"S32_LE", "s32", "sl"}},
    {"f32le", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE, {"FLOAT_LE", "f32", "FLOAT"}},
    {"f64le", SF_FORMAT_DOUBLE | SF_ENDIAN_LITTLE, {"FLOAT64_LE", "f64", "FLOAT64"}},
    {"ulaw", SF_FORMAT_ULAW, {"MU_LAW", "ul", "u-law", "mu-law"}},
    {"alaw", SF_FORMAT_ALAW, {"A_LAW", "al", "a-law"}},
}};

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<int> RawEncoding(std::string_view name)
{
    for (const Encoding& known : Encodings) {
        if (SameName(known.name, name) ||
            std::any_of(known.others.begin(), known.others.end(),
                        [&](std::string_view other) { return !other.empty() && SameName(other, name); })) {
            return known.format;
        }
    }
    return std::nullopt;
}

std::string RawEncodingNames()
{
    std::string names;
    for (const Encoding& known : Encodings) {
        names += (names.empty() ? "" : ", ") + std::string(known.name);
    }
    return names;
}

std::vector<std::string> RawEncodingNamesWithOthers()
{
    std::vector<std::string> names;
    for (const Encoding& known : Encodings) {
        std::string name(known.name);
        std::string others;
        for (std::string_view other : known.others) {
            if (!other.empty()) {
                others += (others.empty() ? "" : ", ") + std::string(other);
            }
        }
        names.push_back(others.empty() ? name : name + " (" + others + ")");
    }
    return names;
}

}  // namespace tonehark
