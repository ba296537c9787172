#pragma once

#include "captures/Datagrams.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonehark {

// What an RTP payload type stands for: its encoding as SDP names it
// ("PCMU", "telephone-event", "opus"), its timestamps' clock and its
// channels, and the format's parameters (a=fmtp).
struct PayloadFormat {
    std::string name;
    int clockRate = 8000;
    int channels = 1;
    std::string parameters;

    bool operator==(const PayloadFormat&) const = default;
    bool events() const;        // RFC 4733 telephone-event
    bool comfortNoise() const;  // CN (RFC 3389): no sound to analyse
};

// The payload types that RFC 3551 assigns (0 PCMU, 3 GSM, 8 PCMA, 9 G722,
// 18 G729 ...); nothing for the dynamic ones.
std::optional<PayloadFormat> StaticPayloadFormat(int payloadType);

// How one side of a call described a stream it takes in an SDP body (an
// m= line of audio): where it takes it, its payload types, and whether it
// is sent as SRTP.
struct MediaDescription {
    Endpoint endpoint;
    std::map<int, PayloadFormat> formats;
    // RTP/SAVP, RTP/SAVPF or a=crypto: the payloads are encrypted...
    bool encrypted = false;
    // ... unless its crypto says UNENCRYPTED_SRTP, or its suite is a NULL
    // cipher: the payload is then in the clear, followed by the tag.
    bool clearPayload = false;
    // The bytes of the authentication tag after an SRTP payload.
    int tagBytes = 0;
};

// The audio streams that an SDP body describes.
std::vector<MediaDescription> ReadSdp(std::string_view body);

}  // namespace tonehark
