#include "recordings/RecordingEnd.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace tonehark {

std::optional<std::int64_t> AnnouncedDataBytes(SNDFILE* file)
{
    std::vector<char> log(1 << 14, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    std::istringstream lines(std::string(log.data()));
    std::string line;
    while (std::getline(lines, line)) {
        long long announced = 0;
        if (std::sscanf(line.c_str(), "data : %lld", &announced) == 1) {
            return announced;
        }
    }
    return std::nullopt;
}

bool OggStreamEnds(const std::string& tail)
{
    // A page: "OggS", a version (0), flags (4: the last page), 20 bytes of
    // positions, numbers and a checksum, the number of segments, their
    // lengths, and the segments.
    constexpr std::size_t Header = 27;
    for (std::size_t at = tail.find("OggS"); at != std::string::npos; at = tail.find("OggS", at + 1)) {
        if (tail.size() < at + Header || tail[at + 4] != 0 || (tail[at + 5] & 4) == 0) {
            continue;
        }
        const std::size_t segments = static_cast<unsigned char>(tail[at + 26]);
        if (tail.size() < at + Header + segments) {
            continue;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += static_cast<unsigned char>(tail[at + Header + i]);
        }
        if (tail.size() >= at + Header + segments + body) {
            return true;
        }
    }
    return false;
}

}  // namespace tonehark
