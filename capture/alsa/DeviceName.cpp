#include "capture/alsa/DeviceName.h"

namespace tonehark {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    // Back up to the first byte of the character that would be split.
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuationByte(text[end])) {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string DeviceDisplayName(std::string_view text)
{
    return CutUtf8(Trimmed(text.substr(0, text.find('\n'))), MaxDeviceNameBytes);
}

std::string NameWithTag(std::string_view name, std::string_view tag)
{
    const std::string bracketed = "(" + std::string(tag) + ")";
    if (bracketed.size() + 2 > MaxDeviceNameBytes) {
        return CutUtf8(bracketed, MaxDeviceNameBytes);
    }
    const std::string kept(Trimmed(CutUtf8(Trimmed(name), MaxDeviceNameBytes - bracketed.size() - 1)));
    return kept.empty() ? bracketed : kept + " " + bracketed;
}

}  // namespace tonehark
