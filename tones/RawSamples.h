#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace tonehark {

// Writes the samples as raw 16-bit little-endian values, as the sound
// server's players read them; false if the stream failed.
bool WriteRawSamples(std::ostream& out, const std::vector<std::int16_t>& samples);

}  // namespace tonehark
