#include "bench/DecodeRun.h"

#include "recordings/ChannelDecoder.h"
#include "recordings/FileDecoder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace tonehark::bench {

std::vector<DecodedKey> DecodeSamples(const std::vector<float>& samples, double rate)
{
    ChannelDecoder decoder(static_cast<int>(std::lround(rate)));
    if (!decoder.error().empty()) {
        throw std::runtime_error("cannot convert from " + std::to_string(rate) + " Hz: " + decoder.error());
    }
    const auto chunk = static_cast<std::size_t>(ChunkFrames);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        decoder.push(samples.data() + at, std::min(chunk, samples.size() - at));
    }
    decoder.finish();
    return decoder.keys();
}

std::string KeyString(const std::vector<DecodedKey>& keys)
{
    std::string text;
    for (const DecodedKey& key : keys) {
        text += key.key;
    }
    return text;
}

std::size_t EditDistance(const std::string& sent, const std::string& decoded)
{
    // One row of the distance table at a time: row[j] is the distance
    // between the first i keys sent and the first j decoded.
    std::vector<std::size_t> row(decoded.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (std::size_t i = 1; i <= sent.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= decoded.size(); ++j) {
            const std::size_t replaced = diagonal + (sent[i - 1] == decoded[j - 1] ? 0 : 1);
            diagonal = row[j];
            row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
        }
    }
    return row.back();
}

}  // namespace tonehark::bench
