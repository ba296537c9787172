#pragma once

// The one table that the detection benchmark prints.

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
};

// Rows under a line for each section, with error % and, for talk-off,
// false keys per minute.
void PrintTable(std::ostream& out, const std::vector<RowResult>& rows);

}  // namespace tonehark::bench
