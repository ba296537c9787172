#include "captures/StreamKeys.h"

#include <cstdio>

namespace tonehark {

std::string StreamId::ssrcText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(ssrc));
    return text;
}

std::string StreamId::text() const
{
    return source.text() + ">" + destination.text() + " " + ssrcText();
}

const char* ViaName(KeyVia via)
{
    switch (via) {
    case KeyVia::Tones: return "tones";
    case KeyVia::Event: return "event";
    case KeyVia::Both: return "both";
    }
    return "";
}

}  // namespace tonehark
