#include "capture/alsa/AlsaDevices.h"

#include "capture/alsa/CardPcm.h"
#include "capture/alsa/DeviceName.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace tonehark {

namespace {

// Strings that the hint functions hand out with malloc.
struct FreeString {
    void operator()(char* s) const { std::free(s); }
};
using HintString = std::unique_ptr<char, FreeString>;

std::string HintValue(const void* hint, const char* id)
{
    HintString value(snd_device_name_get_hint(hint, id));
    return value ? std::string(value.get()) : std::string();
}

void AddCardDevices(int card, std::vector<AlsaDevice>& devices)
{
    const std::string ctlName = "hw:" + std::to_string(card);
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ctlName.c_str(), SND_CTL_NONBLOCK) < 0) {
        return;
    }
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_ctl_card_info_malloc(&cardInfo);
    snd_pcm_info_malloc(&pcmInfo);
    if (cardInfo && pcmInfo && snd_ctl_card_info(ctl, cardInfo) >= 0) {
        const std::string cardName = snd_ctl_card_info_get_name(cardInfo);
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0) {
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) {
                continue;  // no capture on this device
            }
            devices.push_back({CardDeviceName(cardName, snd_pcm_info_get_name(pcmInfo), card, device),
                               "plughw:" + std::to_string(card) + "," + std::to_string(device), card, device});
        }
    }
    snd_pcm_info_free(pcmInfo);
    snd_ctl_card_info_free(cardInfo);
    snd_ctl_close(ctl);
}

// The plugin type of a PCM defined in the configuration (brought up to date
// by the caller); empty when unknown.
std::string ConfiguredType(const std::string& pcm)
{
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(snd_config, "pcm", pcm.c_str(), &definition) < 0) {
        return {};
    }
    std::string type;
    snd_config_t* node = nullptr;
    const char* value = nullptr;
    if (snd_config_search(definition, "type", &node) >= 0 && snd_config_get_string(node, &value) >= 0) {
        type = value;
    }
    snd_config_delete(definition);
    return type;
}

bool IsCardBound(const std::string& pcm)
{
    // The cards are listed through plughw already.
    return pcm.find("CARD=") != std::string::npos || pcm.rfind("hw:", 0) == 0 ||
           pcm.rfind("plughw:", 0) == 0;
}

void AddConfiguredDevices(std::vector<AlsaDevice>& devices)
{
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) {
        return;
    }
    // Without a readable configuration no plugin type is known.
    const bool configured = snd_config_update() >= 0;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const std::string pcm = HintValue(*hint, "NAME");
        const std::string description = HintValue(*hint, "DESC");
        const std::string direction = HintValue(*hint, "IOID");  // empty: both
        if (pcm.empty() || description.empty() || direction == "Output") {
            continue;
        }
        if (pcm == DefaultInputPcm || pcm == "sysdefault" || IsCardBound(pcm)) {
            continue;
        }
        if (configured && IsHelperPluginType(ConfiguredType(pcm))) {
            continue;
        }
        const std::string name = DeviceDisplayName(description);
        if (!name.empty()) {
            devices.push_back({name, pcm});
        }
    }
    snd_device_name_free_hint(hints);
}

}  // namespace

bool IsHelperPluginType(std::string_view type)
{
    static constexpr std::array<std::string_view, 20> helpers{
        "null",  "rate",   "linear", "lfloat", "mulaw", "alaw",     "adpcm", "route", "dmix", "dshare",
        "share", "iec958", "ladspa", "jack",   "oss",   "speex",    "upmix", "vdownmix", "a52", "usb_stream",
    };
    for (std::string_view helper : helpers) {
        if (type == helper) {
            return true;
        }
    }
    return false;
}

std::string PcmPluginType(const std::string& pcm)
{
    return snd_config_update() >= 0 ? ConfiguredType(pcm) : std::string();
}

bool IsSoundServerPluginType(std::string_view type)
{
    return type == "pulse" || type == "pipewire";
}

std::string CardDeviceName(std::string_view cardName, std::string_view pcmName, int card, int device)
{
    const std::string tag = CardPcmTag(card, device);
    std::string name = DeviceDisplayName(cardName);
    const std::string pcm = DeviceDisplayName(pcmName);
    if (!pcm.empty() && pcm != name) {
        const std::string both = name + ": " + pcm;
        if (both.size() + tag.size() + 3 <= MaxDeviceNameBytes) {
            name = both;
        }
    }
    return NameWithTag(name, tag);
}

void MakeNamesDistinct(std::vector<AlsaDevice>& devices)
{
    std::map<std::string, int> uses;
    for (const AlsaDevice& device : devices) {
        ++uses[device.name];
    }
    for (AlsaDevice& device : devices) {
        if (uses[device.name] > 1) {
            device.name = NameWithTag(device.name, device.pcm);
        }
    }
    std::set<std::string> taken;
    for (AlsaDevice& device : devices) {
        const std::string name = device.name;
        for (int number = 2; taken.contains(device.name); ++number) {
            device.name = NameWithTag(name, std::to_string(number));
        }
        taken.insert(device.name);
    }
}

std::vector<AlsaDevice> FindCaptureDevices()
{
    std::vector<AlsaDevice> devices;
    devices.push_back({"Default input", std::string(DefaultInputPcm)});
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        AddCardDevices(card, devices);
    }
    AddConfiguredDevices(devices);
    MakeNamesDistinct(devices);
    return devices;
}

}  // namespace tonehark
