#include "bench/DetectionTable.h"

#include <iomanip>
#include <sstream>

namespace tonehark::bench {

namespace {

std::string Fixed(double value, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace

void PrintTable(std::ostream& out, const std::vector<RowResult>& rows)
{
    constexpr int Name = 72;
    const auto line = [&](const std::string& name, const std::string& expect, const std::string& runs,
                          const std::string& keys, const std::string& errors, const std::string& percent,
                          const std::string& exact, const std::string& minutes, const std::string& perMinute) {
        out << std::left << std::setw(Name) << name << std::right << std::setw(7) << expect << std::setw(6) << runs
            << std::setw(7) << keys << std::setw(8) << errors << std::setw(9) << percent << std::setw(10) << exact
            << std::setw(9) << minutes << std::setw(10) << perMinute << '\n';
    };
    line("condition", "expect", "runs", "keys", "errors", "error %", "exact", "minutes", "keys/min");
    std::string section;
    for (const RowResult& row : rows) {
        if (row.section != section) {
            section = row.section;
            out << "-- " << section << '\n';
        }
        const std::string percent = row.keys > 0 ? Fixed(100.0 * static_cast<double>(row.errors) / static_cast<double>(row.keys), 2) : "-";
        const std::string exact = std::to_string(row.exact) + "/" + std::to_string(row.runs);
        if (row.talkOff) {
            const std::string perMinute = row.minutes > 0 ? Fixed(static_cast<double>(row.errors) / row.minutes, 3) : "-";
            line(row.name, "none", std::to_string(row.runs), "-", std::to_string(row.errors), "-", exact,
                 Fixed(row.minutes, 1), perMinute);
        } else {
            line(row.name, row.reject ? "none" : "keys", std::to_string(row.runs), std::to_string(row.keys),
                 std::to_string(row.errors), percent, exact, "", "");
        }
    }
}

}  // namespace tonehark::bench
