#pragma once

// Figures of benchmarks that alternate rounds of two or more kinds, so that
// each kind sees the same machine: medians over the rounds, and ratios given
// as their median, least and greatest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tonehark::bench {

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Counters `name` (the median), `name`_min and `name`_max.
inline void SetRatioCounters(benchmark::State& state, const std::string& name, const std::vector<double>& ratios)
{
    if (ratios.empty())
        return;
    state.counters[name] = Median(ratios);
    state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}

}  // namespace tonehark::bench
