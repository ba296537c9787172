#include "recordings/RawFormat.h"

#include <sndfile.h>

#include <array>
#include <utility>

namespace tonehark {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 10> Encodings{{
    {"s8", SF_FORMAT_PCM_S8},
    {"u8", SF_FORMAT_PCM_U8},
    {"s16le", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
    {"s16be", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
    {"s24le", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
    {"s32le", SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE},
    {"f32le", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE},
    {"f64le", SF_FORMAT_DOUBLE | SF_ENDIAN_LITTLE},
    {"ulaw", SF_FORMAT_ULAW},
    {"alaw", SF_FORMAT_ALAW},
}};

}  // namespace

std::optional<int> RawEncoding(std::string_view name)
{
    for (const auto& [known, encoding] : Encodings) {
        if (known == name) {
            return encoding;
        }
    }
    return std::nullopt;
}

std::string RawEncodingNames()
{
    std::string names;
    for (const auto& [known, encoding] : Encodings) {
        names += (names.empty() ? "" : ", ") + std::string(known);
    }
    return names;
}

}  // namespace tonehark
