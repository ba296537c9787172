#pragma once

// The table of keys that --measure writes and the window's Key details
// shows: a row per key (and per press that nearly made one), its time, the
// key, the channel, each tone's frequency and error, levels, twist,
// signal-to-noise ratio, and a verdict where one is asked for.

#include "captures/StreamKeys.h"
#include "output/KeyReports.h"
#include "profiles/KeyFigures.h"

#include <optional>
#include <string>
#include <vector>

namespace tonehark {

struct TableColumns {
    bool file = false;     // the input's name first
    bool verdict = false;  // a verdict last
    int fileWidth = 0;     // the longest name's, where aligned
    int timeWidth = 8;     // seconds "123.456"; the time of day is longer
};

struct TableRow {
    std::string file;
    std::string time;
    char key = 0;
    int channel = 0;  // 0: none told
    std::optional<KeyFigures> figures;
    std::string verdict;  // "pass", "fail: twist", "no key: ..."
};

// The header's cells and a row's; its numbers with a full stop whatever the
// locale says, "-" where there is none.
std::vector<std::string> TableHeader(const TableColumns& columns);
std::vector<std::string> TableCells(const TableRow& row, const TableColumns& columns);

// A line of the table: its cells tab-separated, or aligned in columns for a
// terminal (the last cell as it is).
std::string TableLine(const std::vector<std::string>& cells, const TableColumns& columns, bool tabs);

// The figures of a report, in samples at 11,025 Hz.
std::optional<KeyFigures> ReportFigures(const KeyReport& report);
// The figures of a capture's key, where it was heard in the sound.
std::optional<KeyFigures> StreamKeyFigures(const StreamKey& key);

// A number with `decimals` places and a full stop.
std::string Fixed(double value, int decimals);

}  // namespace tonehark
