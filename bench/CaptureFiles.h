#pragma once

// The captures of the capture benchmark, written with libpcap as tcpdump
// writes them (Ethernet, IPv4, UDP, RTP): calls whose sound is G.711 µ-law
// in packets of 20 ms.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::bench {

// A call's sound encoded as µ-law (8000 bytes a second) by sox, and the
// same sound decoded again, as a WAV of the samples that the capture
// carries.
struct CallSound {
    std::vector<std::uint8_t> ulaw;
    std::string error;
};
// `seconds` of a phone's keys now and then in line noise, encoded by sox;
// the WAV of the same samples is written to `wav`.
CallSound MakeCallSound(const std::filesystem::path& folder, double seconds, const std::filesystem::path& wav);

// Writes a capture of `calls` calls at once, each sending `sound` over and
// over (each from its own point in it) until the capture holds `bytes`;
// each call lasts `callSeconds`, and another takes its place between other
// ends with another SSRC. Returns an error, or empty.
std::string WriteCalls(const std::filesystem::path& path, const std::vector<std::uint8_t>& sound, int calls,
                       double callSeconds, std::int64_t bytes);

}  // namespace tonehark::bench
