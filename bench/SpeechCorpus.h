#pragma once

// The speech corpus of the detection benchmark: many espeak-ng voices,
// pitches, speeds and texts, each item kept on disk once generated, as a
// recording at the synthesizer's rate and as 8 kHz phone-line recordings
// through G.711 u-law, A-law and GSM 06.10.

#include "tones/MemorySound.h"
#include "tones/PhoneLine.h"
#include "tones/Speech.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonehark::bench {

// Which of the disjoint sets of seeds (and speech) a run uses: one to tune
// the detector on, one to report its figures on, and a wider one to check
// on more seeds and other voices what was tuned (never the report's).
enum class SeedSet { Tune, Report, Wide };

struct SpeechItem {
    std::string group;  // the kind of voice, for the corpus's composition
    Voice voice;
    std::string text;
};

// The ways each item is kept: as synthesized, then through each codec.
struct SpeechChannel {
    std::string name;
    std::string suffix;              // of its files' names
    std::optional<LineCodec> codec;  // none: as synthesized
};
const std::vector<SpeechChannel>& SpeechChannels();

// The corpus of a seed set: 32 voices at 5 pitches each (different pitches,
// speeds and texts in each set; the wide set has two such sets of its own),
// or every eighth of those items when `quick`.
std::vector<SpeechItem> CorpusItems(SeedSet set, bool quick);

// A short item in the high-pitched Klatt voice, with a text picked by `seed`.
SpeechItem HighKlattItem(unsigned seed);

// The files of the items, in a folder, named by a hash of everything that
// makes them (the synthesizer's version included).
class SpeechCache {
public:
    explicit SpeechCache(std::filesystem::path folder);

    // Makes the item's files unless they are there; "" or why it failed.
    std::string prepare(const SpeechItem& item) const;

    // An item's recording in one channel (after prepare).
    std::filesystem::path file(const SpeechItem& item, std::size_t channel) const;
    MemorySound load(const SpeechItem& item, std::size_t channel) const;

    const std::string& synthesizer() const { return Version; }

private:
    std::string key(const SpeechItem& item) const;

    std::filesystem::path Folder;
    std::string Version;
};

}  // namespace tonehark::bench
