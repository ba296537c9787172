#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

// One capture device as the input list offers it.
struct AlsaDevice {
    std::string name;  // readable, at most 31 bytes of UTF-8
    std::string pcm;   // the ALSA PCM name that opens it
    // A sound card's device: its card and device numbers; -1 for others.
    int card = -1;
    int device = -1;
};

// The PCM name of the system's default input.
inline constexpr std::string_view DefaultInputPcm = "default";

// The capture devices a user would pick from, in list order: the default
// input first, then every capture device of every sound card (through
// plughw, so that ALSA converts the format), then the capture devices
// defined in the ALSA configuration with a description. ALSA's helper
// plugins (null, rate converters, mixers and the like) are left out. Each
// has a name of its own (MakeNamesDistinct): a card's device has its ALSA
// name beside the card's, "USB Audio Device (hw:1,0)", so that two cards
// of one make can be told apart.
std::vector<AlsaDevice> FindCaptureDevices();

// The name that a card's capture device is listed by: the card's name and
// the device's, "HDA Intel PCH: ALC892 Analog", with the device's ALSA name
// beside them; where that is too long, the card's name alone.
std::string CardDeviceName(std::string_view cardName, std::string_view pcmName, int card, int device);

// Gives each device a name that no other device in the list has: a name
// that several share gets each one's PCM name beside it, and whatever is
// still shared after that is numbered in list order, "(2)", "(3)", ...
void MakeNamesDistinct(std::vector<AlsaDevice>& devices);

// Whether a configured PCM of this plugin type is a helper rather than an
// input a user would choose.
bool IsHelperPluginType(std::string_view type);

// The plugin type of a PCM that the ALSA configuration defines ("pulse",
// "hw", ...); empty when the configuration does not define it.
std::string PcmPluginType(const std::string& pcm);

// Whether a PCM of this plugin type is an input of a sound server.
bool IsSoundServerPluginType(std::string_view type);

}  // namespace tonehark
