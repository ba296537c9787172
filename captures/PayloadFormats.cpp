#include "captures/PayloadFormats.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cctype>

namespace tonehark {

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<int> Number(std::string_view text)
{
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || at != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// "c=IN IP4 192.0.2.10" (a multicast address's /ttl left off).
std::optional<Endpoint> ConnectionAddress(std::string_view value)
{
    const auto words = Words(value);
    if (words.size() < 3 || words[0] != "IN") return std::nullopt;
    const std::string address(words[2].substr(0, words[2].find('/')));
    Endpoint endpoint;
    endpoint.v6 = words[1] == "IP6";
    if (::inet_pton(endpoint.v6 ? AF_INET6 : AF_INET, address.c_str(), endpoint.address.data()) != 1) {
        return std::nullopt;
    }
    return endpoint;
}

}  // namespace

bool PayloadFormat::events() const
{
    return SameText(name, "telephone-event");
}

bool PayloadFormat::comfortNoise() const
{
    return SameText(name, "CN");
}

std::optional<PayloadFormat> StaticPayloadFormat(int type)
{
    switch (type) {
    case 0: return PayloadFormat{"PCMU", 8000, 1, {}};
    case 3: return PayloadFormat{"GSM", 8000, 1, {}};
    case 4: return PayloadFormat{"G723", 8000, 1, {}};
    case 5: return PayloadFormat{"DVI4", 8000, 1, {}};
    case 6: return PayloadFormat{"DVI4", 16000, 1, {}};
    case 7: return PayloadFormat{"LPC", 8000, 1, {}};
    case 8: return PayloadFormat{"PCMA", 8000, 1, {}};
    case 9: return PayloadFormat{"G722", 8000, 1, {}};
    case 10: return PayloadFormat{"L16", 44100, 2, {}};
    case 11: return PayloadFormat{"L16", 44100, 1, {}};
    case 12: return PayloadFormat{"QCELP", 8000, 1, {}};
    case 13: return PayloadFormat{"CN", 8000, 1, {}};
    case 14: return PayloadFormat{"MPA", 90000, 1, {}};
    case 15: return PayloadFormat{"G728", 8000, 1, {}};
    case 16: return PayloadFormat{"DVI4", 11025, 1, {}};
    case 17: return PayloadFormat{"DVI4", 22050, 1, {}};
    case 18: return PayloadFormat{"G729", 8000, 1, {}};
    default: return std::nullopt;
    }
}

std::vector<MediaDescription> ReadSdp(std::string_view body)
{
    std::vector<MediaDescription> media;
    std::optional<Endpoint> sessionAddress;
    std::optional<Endpoint> mediaAddress;
    bool audio = false;
    const auto close = [&] {
        if (audio && !media.empty()) {
            const std::optional<Endpoint> address = mediaAddress ? mediaAddress : sessionAddress;
            if (address) {
                const std::uint16_t port = media.back().endpoint.port;
                media.back().endpoint = *address;
                media.back().endpoint.port = port;
            } else {
                media.pop_back();
            }
        }
        audio = false;
        mediaAddress.reset();
    };
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 2 || line[1] != '=') continue;
        const char type = line[0];
        const std::string_view value = line.substr(2);
        if (type == 'm') {
            close();
            const auto words = Words(value);
            const auto port = words.size() >= 3 ? Number(words[1].substr(0, words[1].find('/'))) : std::nullopt;
            if (words.size() < 3 || words[0] != "audio" || !port || *port <= 0 || *port > 65535) continue;
            MediaDescription m;
            m.endpoint.port = static_cast<std::uint16_t>(*port);
            m.encrypted = words[2].find("SAVP") != std::string_view::npos;
            for (std::size_t i = 3; i < words.size(); ++i) {
                if (const auto type = Number(words[i]); type && *type >= 0 && *type < 128) {
                    if (auto known = StaticPayloadFormat(*type)) m.formats[*type] = *known;
                }
            }
            media.push_back(std::move(m));
            audio = true;
        } else if (type == 'c') {
            (audio ? mediaAddress : sessionAddress) = ConnectionAddress(value);
        } else if (type == 'a' && audio) {
            MediaDescription& m = media.back();
            const std::size_t colon = value.find(':');
            const std::string_view name = value.substr(0, colon);
            const std::string_view rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
            const auto words = Words(rest);
            if (name == "rtpmap" && words.size() >= 2) {
                const auto type = Number(words[0]);
                if (!type || *type < 0 || *type >= 128) continue;
                // "PCMU/8000", "opus/48000/2"
                std::string_view encoding = words[1];
                PayloadFormat format;
                const std::size_t slash = encoding.find('/');
                format.name = std::string(encoding.substr(0, slash));
                if (slash != std::string_view::npos) {
                    std::string_view rates = encoding.substr(slash + 1);
                    const std::size_t second = rates.find('/');
                    format.clockRate = Number(rates.substr(0, second)).value_or(8000);
                    if (second != std::string_view::npos) format.channels = Number(rates.substr(second + 1)).value_or(1);
                }
                if (format.clockRate <= 0 || format.clockRate > 1'000'000) format.clockRate = 8000;
                format.channels = std::clamp(format.channels, 1, 8);
                const std::string parameters = m.formats[*type].parameters;
                m.formats[*type] = format;
                m.formats[*type].parameters = parameters;
            } else if (name == "fmtp" && !words.empty()) {
                const auto type = Number(words[0]);
                if (!type || *type < 0 || *type >= 128) continue;
                const std::size_t start = rest.find_first_of(" \t");
                m.formats[*type].parameters = start == std::string_view::npos ? std::string() : std::string(rest.substr(start + 1));
            } else if (name == "crypto" && words.size() >= 2) {
                // "1 AES_CM_128_HMAC_SHA1_80 inline:KEY|2^20|1:32 [UNENCRYPTED_SRTP]"
                m.encrypted = true;
                const std::string_view suite = words[1];
                m.tagBytes = suite.ends_with("_32") ? 4 : suite.ends_with("_80") ? 10 : m.tagBytes;
                const bool nullCipher = suite.starts_with("NULL_");
                const bool unencrypted =
                    std::find(words.begin(), words.end(), std::string_view("UNENCRYPTED_SRTP")) != words.end();
                m.clearPayload = nullCipher || unencrypted;
            }
        }
    }
    close();
    // A format named by rtpmap only for a type the m= line does not list,
    // or an fmtp for a type without a name, is left out.
    for (MediaDescription& m : media) {
        std::erase_if(m.formats, [](const auto& entry) { return entry.second.name.empty(); });
        if (m.encrypted && m.tagBytes == 0) m.tagBytes = 10;
    }
    return media;
}

}  // namespace tonehark
