#pragma once

// The one table that the detection benchmark prints.

#include "analysis/KeySpans.h"
#include "tones/ToneGenerator.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tonehark::bench {

struct RowResult {
    std::string section;
    std::string name;
    bool reject = false;     // no key may be decoded
    std::size_t runs = 0;    // sounds decoded (items, for talk-off)
    std::size_t keys = 0;    // keys sent (sounding, for a row that must reject them)
    std::size_t errors = 0;  // edit distance summed; keys decoded where none may be
    std::size_t exact = 0;   // runs decoded exactly (nothing, where nothing may be)
    double minutes = 0;      // of speech, for talk-off rows
    bool talkOff = false;
    // What was measured of each key decoded against what was sent, where
    // the row knows what was sent (MeasureErrors): each measure's error.
    std::vector<double> hz;     // the worse tone's frequency error, Hz
    std::vector<double> db;     // the worse tone's level error, dB
    std::vector<double> twist;  // the twist's error, dB
    std::vector<double> edge;   // the worse of the start's and the end's errors, ms
    std::size_t measured = 0;   // keys decoded and matched to one sent
    std::size_t sent = 0;       // keys sent, where known
};

// Each key decoded matched to the key of the same character sent that its
// tones overlap most, and what its measures were off from it.
struct KeyError {
    double hz = 0, db = 0, twist = 0, edgeMs = 0;
};
std::vector<KeyError> MeasureErrors(const std::vector<SentKey>& sent, const std::vector<DecodedKey>& decoded);

// Rows under a line for each section, with error % and, for talk-off,
// false keys per minute; then, for the rows that know what was sent, the
// median and the worst error of each measure.
void PrintTable(std::ostream& out, const std::vector<RowResult>& rows);

}  // namespace tonehark::bench
