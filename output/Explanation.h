#pragma once

#include "analysis/KeyMeasures.h"

#include <string>

namespace tonehark {

// A press rule's name in JSON lines: "duration", "tuning", "twist" ...
const char* PressRuleName(PressRule rule);

// Why a press is no key, in words, its measure against the rule's limit:
// "low tone 2.6 % off (at most 2 %)", "twist 11.2 dB (at most 9 dB)",
// "tones of 18 ms (at least 30 ms)".
std::string Explanation(const RejectedPress& press);

// A figure as the explanations write it: to a tenth, without ".0".
std::string Figure(double value);

}  // namespace tonehark
