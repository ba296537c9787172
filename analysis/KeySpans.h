#pragma once

#include "analysis/Block.h"
#include "analysis/KeyWindows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <optional>
#include <vector>

namespace tonehark {

// A decoded key: where in the stream it was heard, in samples at 11,025 a
// second from its first sample. `start` is where its tones began; `end`
// where they ended, or where the stream ended when that came first; unknown
// until then.
struct DecodedKey {
    char key;
    std::int64_t start;
    std::optional<std::int64_t> end;
    // The channel of the recording that it was heard on (1 for the first);
    // 0 where no channel is told (a capture, or channels averaged).
    int channel = 0;
    // What was measured of it, once it was released with its measures.
    std::optional<KeyMeasures> measures{};

    double seconds() const { return static_cast<double>(start) / CaptureRate; }
    std::optional<double> endSeconds() const
    {
        return end ? std::optional<double>(static_cast<double>(*end) / CaptureRate) : std::nullopt;
    }
    bool operator==(const DecodedKey&) const = default;
};

// The keys of a stream as the analysis reports them, each with its start
// and, once it is released, its end, in the order they were appended.
class KeySpans : public KeyListener {
public:
    void keyAppended(char key, std::int64_t at) override { keyAppendedOn(key, at, 0); }
    void keyAppendedOn(char key, std::int64_t at, int channel) override;
    // Ends the earliest key of that character that still sounds.
    void keyReleased(char key, std::int64_t at) override;
    // The same, with what was measured of it.
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override;
    // The stream ended at `at`: every key still sounding ends there.
    void endAll(std::int64_t at);

    // The keys not taken yet.
    const std::vector<DecodedKey>& keys() const { return Keys; }
    // Takes the keys from the first one on whose ends are known, up to the
    // first that still sounds, so that they come out in the order in which
    // they were appended.
    std::vector<DecodedKey> takeEnded();

private:
    std::vector<DecodedKey> Keys;
    std::vector<std::size_t> Sounding;  // indices into Keys
};

}  // namespace tonehark
