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

}  // namespace tonehark
