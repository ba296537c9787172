#pragma once

// A benchmark row's name as a test's name: letters and digits kept, the rest
// '_', and its place in the table, so that two rows never share one.

#include "bench/DetectionConditions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tonehark::testing {

inline std::string RowName(const ::testing::TestParamInfo<bench::Condition>& info)
{
    std::string name;
    for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

}  // namespace tonehark::testing
