#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tonehark {

// A device of a sound card as ALSA's names for it give it: "hw:1,0",
// "plughw:1" (device 0), "hw:CARD=Device,DEV=0", "plughw:CARD=1" and the
// like, with or without a subdevice and quotes around the values.
struct CardPcm {
    std::string card;  // a card's number or its id ("Device", "PCH"), as given
    int device = 0;
    bool operator==(const CardPcm&) const = default;
};

// The card and device that a hw or plughw name stands for; nothing for
// another name, or one that is not well formed.
std::optional<CardPcm> ParseCardPcm(std::string_view pcm);

// The tag that names a card's device in the device list: "hw:1,0".
std::string CardPcmTag(int card, int device);

}  // namespace tonehark
