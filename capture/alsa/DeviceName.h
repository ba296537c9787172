#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tonehark {

// The longest device name that WAVEINCAPSA::szPname holds beside its NUL.
inline constexpr std::size_t MaxDeviceNameBytes = 31;

// The UTF-8 text cut to at most maxBytes bytes, never inside a character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// The name as the device list shows it: the first line of the text, without
// surrounding blanks, cut to MaxDeviceNameBytes.
std::string DeviceDisplayName(std::string_view text);

// The name with `tag` beside it in brackets, "USB Audio Device (hw:1,0)",
// within MaxDeviceNameBytes: the name is cut to make room, never the tag,
// unless the tag alone is too long.
std::string NameWithTag(std::string_view name, std::string_view tag);

}  // namespace tonehark
