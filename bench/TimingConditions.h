#pragma once

// The conditions of the detection benchmark about where keys lie in time:
// a recording that ends at or just after its last key (or cuts it), a fast
// dialler's files that end right after their last tone, a sender that
// steps its level down, and one key sent again after pauses from 10 to
// 25 ms, at the rates that recordings come at.

#include "bench/DetectionConditions.h"

#include <vector>

namespace tonehark::bench {

// Appends the timing conditions.
void AddTimingConditions(std::vector<Condition>& all);

}  // namespace tonehark::bench
