#include "commandline/DeviceNames.h"

#include "output/Printable.h"

namespace tonehark {

void DeviceNames::clear()
{
    entries.clear();
    selected.reset();
}

void DeviceNames::addEntry(const std::string& name, UINT deviceNumber)
{
    entries.push_back({name, deviceNumber});
}

std::optional<UINT> DeviceNames::selectedDevice() const
{
    if (!selected || *selected < 0 || *selected >= count()) {
        return std::nullopt;
    }
    return entries[static_cast<std::size_t>(*selected)].device;
}

std::optional<int> DeviceNames::find(const std::string& name) const
{
    for (const auto shown : {+[](const std::string& s) { return s; }, +[](const std::string& s) { return Printable(s); }}) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (shown(entries[i].name) == name) {
                return static_cast<int>(i);
            }
        }
    }
    return std::nullopt;
}

bool SelectInput(WaveInApi& api, DeviceNames& devices, const std::string& name)
{
    if (const auto position = devices.find(name)) {
        devices.select(*position);
        return true;
    }
    UINT device = 0;
    if (api.waveInFindDevice(name, &device) != MMSYSERR_NOERROR) {
        return false;
    }
    if (!SelectDevice(devices, device)) {
        devices.addEntry(name, device);
        devices.select(devices.count() - 1);
    }
    return true;
}

}  // namespace tonehark
