#pragma once

#include <vector>

namespace tonehark {

// The samples converted from one rate to another in one go (libsoxr, high
// quality); at equal rates they come back unchanged. The output lines up
// with the input and has its length times the ratio of the rates.
std::vector<float> Resample(const std::vector<float>& samples, double fromRate, double toRate);

}  // namespace tonehark
