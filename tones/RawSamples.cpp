/*
 * Turns 16-bit samples into little-endian bytes in one buffer and writes it with a single call.
 */
#include "tones/RawSamples.h"

#include <string>

namespace tonehark {

bool WriteRawSamples(std::ostream& out, const std::vector<std::int16_t>& samples)
{
    std::string bytes;
    bytes.reserve(2 * samples.size());
    for (std::int16_t sample : samples) {
        // Unsigned, so the shift brings in no sign bits: -2 is 0xFFFE and gives the bytes FE, FF.
        const auto value = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace tonehark
