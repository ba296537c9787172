#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

// One capture device as the input list offers it.
struct AlsaDevice {
    std::string name;  // readable, at most 31 bytes of UTF-8
    std::string pcm;   // the ALSA PCM name that opens it
};

// The PCM name of the system's default input.
inline constexpr std::string_view DefaultInputPcm = "default";

// The capture devices a user would pick from, in list order: the default
// input first, then every capture device of every sound card (through
// plughw, so that ALSA converts the format), then the capture devices
// defined in the ALSA configuration with a description. ALSA's helper
// plugins (null, rate converters, mixers and the like) are left out.
std::vector<AlsaDevice> FindCaptureDevices();

// Whether a configured PCM of this plugin type is a helper rather than an
// input a user would choose.
bool IsHelperPluginType(std::string_view type);

}  // namespace tonehark
