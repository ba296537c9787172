#pragma once

#include "captures/PayloadFormats.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tonehark {

class PacketDecoder;

// The sound of one stream's RTP payloads, decoded by FFmpeg's module
// (recordings/MediaModule), loaded with the first stream of sound: G.711
// (PCMU, PCMA), G.722, GSM, G.729 (with Annex B's silence frames), Opus,
// iLBC (20 or 30 ms frames), L16, G.726, G.723.1 and Speex. Each payload
// gives its samples, the channels averaged, at full scale 1.0.
class PayloadDecoder {
public:
    explicit PayloadDecoder(const PayloadFormat& format);
    ~PayloadDecoder();
    PayloadDecoder(const PayloadDecoder&) = delete;
    PayloadDecoder& operator=(const PayloadDecoder&) = delete;

    // Empty when the decoder is ready; why not otherwise ("no decoder for
    // AMR").
    const std::string& error() const { return Error; }
    // The rate of the samples given out; 0 until known.
    int sampleRate() const;

    // Decodes one payload into `samples` (appended); false when the
    // payload could not be decoded (nothing is appended then).
    bool decode(std::span<const std::uint8_t> payload, std::vector<float>& samples);
    // Whether payloads may be decoded several at once, as one (G.711 and
    // L16, whose bytes each stand for themselves), and how many samples so
    // many bytes give.
    bool joins() const { return BytesPerSample > 0; }
    std::size_t samplesIn(std::size_t bytes) const { return BytesPerSample > 0 ? bytes / static_cast<std::size_t>(BytesPerSample) : 0; }

private:
    bool decodeFrame(std::span<const std::uint8_t> frame, std::vector<float>& samples);

    std::unique_ptr<PacketDecoder> Frames;
    // G.729 and GSM payloads carry several frames, each decoded apart.
    int FrameBytes = 0;
    // G.729's payloads may end with a silence frame of Annex B.
    bool G729 = false;
    // G.723.1's frames each tell their own length.
    bool G723 = false;
    int BytesPerSample = 0;  // where payloads join
    std::string Error;
};

}  // namespace tonehark
