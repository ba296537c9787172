#include "output/KeyTable.h"

#include "analysis/Block.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>

namespace tonehark {

namespace {

// The columns after the time, with the width each takes when aligned.
struct Column {
    const char* name;
    int width;
};
const std::array<Column, 12> Measured{{
    {"key", 3}, {"ch", 2}, {"tone ms", 7}, {"pause ms", 8}, {"low Hz", 7}, {"low %", 6},
    {"high Hz", 7}, {"high %", 6}, {"low dBm0", 8}, {"high dBm0", 9}, {"twist dB", 8}, {"SNR dB", 6},
}};

}  // namespace

std::string Fixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    char text[48];
    const auto written = std::to_chars(std::begin(text), std::end(text), rounded == 0 ? 0.0 : rounded,
                                       std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

std::vector<std::string> TableHeader(const TableColumns& columns)
{
    std::vector<std::string> cells;
    if (columns.file) cells.emplace_back("file");
    cells.emplace_back("time");
    for (const Column& column : Measured) cells.emplace_back(column.name);
    if (columns.verdict) cells.emplace_back("verdict");
    return cells;
}

std::vector<std::string> TableCells(const TableRow& row, const TableColumns& columns)
{
    std::vector<std::string> cells;
    if (columns.file) cells.push_back(row.file);
    cells.push_back(row.time);
    cells.emplace_back(1, row.key);
    cells.push_back(row.channel > 0 ? std::to_string(row.channel) : "-");
    if (row.figures) {
        const KeyFigures& f = *row.figures;
        cells.push_back(Fixed(f.toneMs, 1));
        cells.push_back(f.pauseMs ? Fixed(*f.pauseMs, 1) : "-");
        cells.push_back(Fixed(f.lowHz, 1));
        cells.push_back(Fixed(f.lowError, 2));
        cells.push_back(Fixed(f.highHz, 1));
        cells.push_back(Fixed(f.highError, 2));
        cells.push_back(Fixed(f.lowDbm0, 1));
        cells.push_back(Fixed(f.highDbm0, 1));
        cells.push_back(Fixed(f.twistDb, 1));
        cells.push_back(Fixed(f.snrDb, 1));
    } else {
        cells.insert(cells.end(), Measured.size() - 2, "-");
    }
    if (columns.verdict) cells.push_back(row.verdict);
    return cells;
}

std::string TableLine(const std::vector<std::string>& cells, const TableColumns& columns, bool tabs)
{
    std::string line;
    if (tabs) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += (i > 0 ? "\t" : "") + cells[i];
        }
        return line + '\n';
    }
    // Text left-aligned (the name, the key), numbers right-aligned; two
    // spaces between columns.
    std::size_t i = 0;
    const auto pad = [&](const std::string& cell, int width, bool left) {
        const std::string gap(static_cast<std::size_t>(std::max(0, width - static_cast<int>(cell.size()))), ' ');
        line += (line.empty() ? "" : "  ") + (left ? cell + gap : gap + cell);
    };
    if (columns.file) pad(cells[i++], columns.fileWidth, true);
    pad(cells[i++], columns.timeWidth, false);
    for (const Column& column : Measured) {
        if (i >= cells.size()) break;
        pad(cells[i++], column.width, column.name == Measured[0].name);
    }
    for (; i < cells.size(); ++i) line += "  " + cells[i];
    // No spaces at the end of the line.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + '\n';
}

std::optional<KeyFigures> ReportFigures(const KeyReport& report)
{
    if (report.rejected) {
        return FiguresOf(report.press.key, report.press.start, report.press.end, report.press.measures, CaptureRate);
    }
    if (!report.key.measures || !report.key.end) return std::nullopt;
    return FiguresOf(report.key.key, report.key.start, *report.key.end, *report.key.measures, CaptureRate);
}

std::optional<KeyFigures> StreamKeyFigures(const StreamKey& key)
{
    if (!key.measures) {
        return std::nullopt;
    }
    return FiguresOf(key.key, std::llround(key.start * CaptureRate), std::llround(key.end * CaptureRate), *key.measures,
                     CaptureRate);
}

}  // namespace tonehark
