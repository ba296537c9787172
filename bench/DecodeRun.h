#pragma once

// The analysis run on generated sound as the decode mode runs it on a
// recording's channel: a chunk at a time, brought to the rate analysed and
// cut into blocks (ChannelDecoder).

#include "recordings/BlockDecoder.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tonehark::bench {

// The keys decoded from mono samples at `rate` (full scale 1.0); throws
// std::runtime_error when the rate cannot be converted.
std::vector<DecodedKey> DecodeSamples(const std::vector<float>& samples, double rate);

// The keys' characters, in order.
std::string KeyString(const std::vector<DecodedKey>& keys);

// The number of keys to insert, delete or replace to turn `sent` into
// `decoded` (Levenshtein distance).
std::size_t EditDistance(const std::string& sent, const std::string& decoded);

}  // namespace tonehark::bench
