#pragma once

// Recorded speech and music for the talk-off of the detection benchmark,
// from Debian's packages (bench/fetch-corpora.sh puts them in a folder): a
// narrator's speech and orchestral music, as Ogg files. The files of each
// set are split in two halves that never meet: one to tune the detector on,
// one to report its figures on.

#include "analysis/KeySpans.h"
#include "bench/DetectionTable.h"
#include "bench/SpeechCorpus.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::bench {

struct RecordedSet {
    std::string name;    // the table's row
    std::string folder;  // under the corpus's folder
};
const std::vector<RecordedSet>& RecordedSets();

// The Ogg files of a set that the seed set takes (sorted by path; every
// other one), or every fourth of those when `quick`. Empty when the folder
// is missing.
std::vector<std::filesystem::path> RecordedFiles(const std::filesystem::path& corpus, const RecordedSet& set,
                                                 SeedSet seeds, bool quick);

// The keys decoded from one file.
struct RecordedTalkOff {
    std::filesystem::path file;
    std::size_t set = 0;
    std::vector<DecodedKey> keys;
    double minutes = 0;
};

// Decodes the files of the chosen sets on `jobs` threads; throws
// std::runtime_error when a file cannot be read.
std::vector<RecordedTalkOff> RunRecorded(const std::filesystem::path& corpus, const std::vector<std::size_t>& sets,
                                         SeedSet seeds, bool quick, unsigned jobs);

// The table's row of one set.
RowResult RecordedRow(const std::vector<RecordedTalkOff>& talks, std::size_t set);

}  // namespace tonehark::bench
