#include "captures/SipMessages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tonehark {

namespace {

std::string_view Text(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool LooksLikeSipText(std::string_view text)
{
    const std::size_t lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, std::min(lineEnd, std::size_t{512}));
    if (line.starts_with("SIP/2.0 ")) return true;
    // "METHOD request-uri SIP/2.0": a method is a token of letters.
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 20) return false;
    if (!std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(space),
                     [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    return lineEnd != std::string_view::npos && line.ends_with(" SIP/2.0");
}

}  // namespace

bool LooksLikeSip(std::span<const std::uint8_t> bytes)
{
    return LooksLikeSipText(Text(bytes));
}

std::vector<MediaDescription> ReadSipMessages(std::string_view bytes, std::size_t& used)
{
    std::vector<MediaDescription> media;
    used = 0;
    while (used < bytes.size()) {
        std::string_view rest = bytes.substr(used);
        // Keep-alives (CRLF) between messages.
        const std::size_t start = rest.find_first_not_of("\r\n");
        if (start == std::string_view::npos) {
            used = bytes.size();
            break;
        }
        rest = rest.substr(start);
        const std::size_t headerEnd = rest.find("\r\n\r\n");
        if (headerEnd == std::string_view::npos) break;
        if (!LooksLikeSipText(rest)) {
            used = bytes.size();  // not SIP: nothing of it is kept
            break;
        }
        std::size_t contentLength = 0;
        bool sdp = false;
        bool lengthGiven = false;
        const std::string_view headers = rest.substr(0, headerEnd + 2);
        for (std::size_t at = headers.find("\r\n"); at != std::string_view::npos && at + 2 < headers.size();) {
            const std::size_t next = headers.find("\r\n", at + 2);
            const std::string_view line = headers.substr(at + 2, next - at - 2);
            at = next;
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = Trimmed(line.substr(0, colon));
            const std::string_view value = Trimmed(line.substr(colon + 1));
            if ((StartsWithNoCase(name, "content-length") && name.size() == 14) || name == "l") {
                std::from_chars(value.data(), value.data() + value.size(), contentLength);
                lengthGiven = true;
            } else if ((StartsWithNoCase(name, "content-type") && name.size() == 12) || name == "c") {
                // application/sdp, or a multipart body that holds it
                sdp = StartsWithNoCase(value, "application/sdp") || StartsWithNoCase(value, "multipart/");
            }
        }
        const std::size_t bodyStart = headerEnd + 4;
        // Over UDP a missing length means the rest of the datagram.
        if (!lengthGiven) contentLength = rest.size() - bodyStart;
        if (rest.size() - bodyStart < contentLength) break;  // more to come
        if (sdp) {
            std::string_view body = rest.substr(bodyStart, contentLength);
            // In a multipart body the SDP part begins with its version line.
            const std::size_t version = body.find("v=0");
            if (version != std::string_view::npos) {
                for (MediaDescription& m : ReadSdp(body.substr(version))) media.push_back(std::move(m));
            }
        }
        used += start + bodyStart + contentLength;
    }
    return media;
}

std::vector<MediaDescription> SipOverTcp::take(const Datagram& segment, double time)
{
    const auto key = std::make_pair(segment.source, segment.destination);
    if (segment.closes) {
        Connections.erase(key);
        return {};
    }
    if (segment.payload.empty()) return {};
    auto found = Connections.find(key);
    if (found == Connections.end()) {
        // A connection is taken up where a SIP message begins.
        if (!LooksLikeSip(segment.payload)) return {};
        found = Connections.emplace(key, Connection{}).first;
        found->second.next = segment.sequence;
    }
    Connection& c = found->second;
    c.last = time;
    if (segment.sequence != c.next) {
        // A segment lost, retransmitted or out of order: what is held is
        // dropped, and a message that begins here is taken up.
        if (static_cast<std::int32_t>(segment.sequence - c.next) < 0) return {};
        c.held.clear();
        if (!LooksLikeSip(segment.payload)) {
            Connections.erase(found);
            return {};
        }
    }
    c.next = segment.sequence + static_cast<std::uint32_t>(segment.payload.size());
    c.held.append(reinterpret_cast<const char*>(segment.payload.data()), segment.payload.size());
    std::size_t used = 0;
    std::vector<MediaDescription> media = ReadSipMessages(c.held, used);
    c.held.erase(0, used);
    if (c.held.size() > MostHeld) {
        Connections.erase(found);
    }
    return media;
}

void SipOverTcp::forgetQuiet(double before)
{
    std::erase_if(Connections, [before](const auto& entry) { return entry.second.last < before; });
}

}  // namespace tonehark
