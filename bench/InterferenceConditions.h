#pragma once

// The conditions of the detection benchmark that real lines and radios
// bring: a dial tone, a radio's sub-audible tone, rumble, band-limited
// noise, clicks and bursts, dropouts, echo, an offset under quiet keys, a
// held key broken by a moment of silence. Each is generated at the rates
// that real sources come at (8 kHz telephone, 16 kHz wideband, 44.1 and
// 48 kHz sound cards: the seed picks one), and each noise row at 8 kHz too.

#include "bench/DetectionConditions.h"

#include <vector>

namespace tonehark::bench {

// The rate a seed's sound is made at: 8, 16, 44.1 or 48 kHz in turn.
double SourceRate(unsigned seed);

// Appends the interference conditions.
void AddInterferenceConditions(std::vector<Condition>& all);

}  // namespace tonehark::bench
