#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

// How headerless samples are laid out (--raw): libsndfile's raw format with
// one of its encodings, at a rate and with a number of channels that the
// user gives, since nothing in the data tells them.
struct RawFormat {
    int sampleRate = 0;
    int channels = 1;
    // libsndfile's encoding and byte order (SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, ...).
    int encoding = 0;

    bool operator==(const RawFormat&) const = default;
};

// The encoding that the name stands for, in any case: s8, u8, s16le, s16be,
// s24le, s32le, f32le, f64le, ulaw or alaw, or what arecord or sox call one
// of them (S16_LE, s16, MU_LAW, ...); nothing for another name.
std::optional<int> RawEncoding(std::string_view name);
// The names above, in that order, separated by ", ".
std::string RawEncodingNames();
// The same, each with arecord's and sox's names for it in brackets.
std::vector<std::string> RawEncodingNamesWithOthers();
// The encoding taken when none is named.
inline constexpr std::string_view DefaultRawEncoding = "s16le";

// The channels that a raw stream may have: as many as libsndfile reads.
inline constexpr int MostRawChannels = 1024;

}  // namespace tonehark
