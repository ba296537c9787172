#pragma once

#include "captures/PayloadFormats.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tonehark {

// The sound of one stream's RTP payloads, decoded with libavcodec: G.711
// (PCMU, PCMA), G.722, GSM, G.729 (with Annex B's silence frames), Opus,
// iLBC (20 or 30 ms frames), L16, G.726 and the other encodings named
// in DecodableEncoding. Each payload gives its samples, the channels
// averaged, at full scale 1.0.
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
    int sampleRate() const { return Rate; }
    // The rate known before any payload (all but a few encodings).
    static int SampleRateOf(const PayloadFormat& format);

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
    void take(std::vector<float>& samples);

    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    std::vector<std::uint8_t> Padded;
    // G.729 and GSM payloads carry several frames, each decoded apart.
    int FrameBytes = 0;
    // G.723.1's frames each tell their own length.
    bool G723 = false;
    int Rate = 0;
    int BytesPerSample = 0;  // where payloads join
    std::string Error;
};

// Whether libavcodec can decode payloads of this encoding here.
bool DecodableEncoding(const PayloadFormat& format);

}  // namespace tonehark
