#pragma once

// The labelled conditions of the detection benchmark: key sequences as
// standard and fast senders send them, through noise, offsets, hum, codecs
// and speech, and sounds that are not keys at all.

#include "bench/SpeechCorpus.h"
#include "tones/ToneGenerator.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tonehark::bench {

// One generated sound and what the detector must make of it.
struct Trial {
    std::vector<float> samples;  // mono, full scale 1.0
    double rate = 11025;
    std::string sent;            // the keys to decode; empty when none may be
    std::size_t tones = 0;       // the keys sounding in it (for a row that must reject them)
    // The keys as the generator sent them, where it tells (what a line or
    // a filter did to them afterwards is not in it); empty where not.
    std::vector<SentKey> truth{};
};

// The speech that a condition takes from the cache.
enum class SpeechUse { None, Corpus, HighKlatt };

struct Condition {
    std::string section;  // the table's part it belongs to
    std::string name;
    bool reject = false;  // no key may be decoded
    SpeechUse speech = SpeechUse::None;
    // The sound for a seed, starting `shift` of a block (0 to 1) later than
    // it would, so that keys fall differently on the blocks. Throws
    // std::runtime_error when the sound cannot be made.
    std::function<Trial(unsigned seed, double shift)> make;
};

// Every condition; the speech ones take their speech from `cache` (the
// items of `corpus` prepared, and HighKlattItem of each seed).
std::vector<Condition> Conditions(const SpeechCache& cache, const std::vector<SpeechItem>& corpus);

// `count` keys drawn at random from the sixteen (repeats allowed).
std::string RandomKeys(unsigned seed, std::size_t count);

}  // namespace tonehark::bench
