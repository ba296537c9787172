#include "bench/DetectionTable.h"

#include <algorithm>
#include <cmath>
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

// The median and the largest of `values`, or "-" where there are none.
std::string MedianWorst(std::vector<double> values, int decimals)
{
    if (values.empty()) {
        return "-";
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Fixed(median, decimals) + " / " + Fixed(values.back(), decimals);
}

}  // namespace

std::vector<KeyError> MeasureErrors(const std::vector<SentKey>& sent, const std::vector<DecodedKey>& decoded)
{
    std::vector<KeyError> errors;
    std::vector<bool> taken(sent.size(), false);
    for (const DecodedKey& key : decoded) {
        if (!key.measures || !key.end) {
            continue;
        }
        const double start = key.seconds(), end = *key.endSeconds();
        std::size_t best = sent.size();
        double most = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const double overlap = std::min(end, sent[i].end) - std::max(start, sent[i].start);
            if (!taken[i] && sent[i].key == key.key && overlap > most) {
                most = overlap;
                best = i;
            }
        }
        if (best == sent.size()) {
            continue;
        }
        taken[best] = true;
        const SentKey& s = sent[best];
        const KeyMeasures& m = *key.measures;
        KeyError e;
        e.hz = std::max(std::abs(m.lowHz - s.lowHz), std::abs(m.highHz - s.highHz));
        e.db = std::max(std::abs(m.lowDbfs - s.lowDbfs), std::abs(m.highDbfs - s.highDbfs));
        e.twist = std::abs((m.highDbfs - m.lowDbfs) - (s.highDbfs - s.lowDbfs));
        e.edgeMs = 1000 * std::max(std::abs(start - s.start), std::abs(end - s.end));
        errors.push_back(e);
    }
    return errors;
}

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

    // The measures of the keys decoded against the keys sent: each row's
    // median and worst error (the keys as the generator sent them, so that a
    // line's codec or a filter after it counts as error too).
    out << "\nMeasures of the keys decoded against the keys sent, median / worst\n";
    const auto errorLine = [&](const std::string& name, const std::string& keys, const std::string& hz,
                               const std::string& db, const std::string& twist, const std::string& edge) {
        out << std::left << std::setw(Name) << name << std::right << std::setw(11) << keys << std::setw(16) << hz
            << std::setw(16) << db << std::setw(16) << twist << std::setw(16) << edge << '\n';
    };
    errorLine("condition", "measured", "Hz", "level dB", "twist dB", "edges ms");
    section.clear();
    for (const RowResult& row : rows) {
        if (row.sent == 0) {
            continue;
        }
        if (row.section != section) {
            section = row.section;
            out << "-- " << section << '\n';
        }
        errorLine(row.name, std::to_string(row.measured) + "/" + std::to_string(row.sent), MedianWorst(row.hz, 2),
                  MedianWorst(row.db, 2), MedianWorst(row.twist, 2), MedianWorst(row.edge, 2));
    }
}

}  // namespace tonehark::bench
