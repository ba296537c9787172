#include "captures/PayloadDecoder.h"

#include "recordings/MediaModule.h"

#include <algorithm>
#include <cctype>

namespace tonehark {

namespace {

std::string Upper(const std::string& text)
{
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// How an encoding is decoded: FFmpeg's decoder with the rate of its
// samples (0: as the decoder says), the bits of a sample (G.726) and, where
// a payload holds several frames of one size, the bytes of a frame (0: the
// payload is one packet).
struct Plan {
    PacketCodec codec;
    int frameBytes = 0;
};

Plan PlanFor(const PayloadFormat& format)
{
    const std::string name = Upper(format.name);
    const int clock = format.clockRate;
    const int channels = std::clamp(format.channels, 1, 8);
    if (name == "PCMU") return {{"pcm_mulaw", clock, channels}};
    if (name == "PCMA") return {{"pcm_alaw", clock, channels}};
    // G.722's RTP clock runs at 8 kHz for its 16 kHz sound (RFC 3551).
    if (name == "G722") return {{"adpcm_g722", 16000, channels}};
    if (name == "GSM") return {{"gsm", 8000, 1}, 33};
    if (name == "G729" || name == "G729A") return {{"g729", 8000, 1}, 10};
    // Opus is decoded as one channel whatever was sent: the keys are
    // looked for in the channels' mix.
    if (name == "OPUS") return {{"opus", 48000, 1}};
    if (name == "ILBC") {
        const bool thirty = format.parameters.find("mode=30") != std::string::npos;
        return {{"ilbc", 8000, 1, 0, thirty ? 50 : 38}};
    }
    if (name == "L16") return {{"pcm_s16be", clock, channels}};
    if (name == "G726-16" || name == "G726-24" || name == "G726-32" || name == "G726-40") {
        return {{"adpcm_g726le", 8000, 1, std::stoi(name.substr(5)) / 8}};
    }
    if (name == "AAL2-G726-32") return {{"adpcm_g726", 8000, 1, 4}};
    if (name == "G723") return {{"g723_1", 8000, 1}};
    if (name == "SPEEX") return {{"speex", clock, 1}};
    return {};
}

// G.723.1's frames: the two low bits of the first byte tell the length.
int G723FrameBytes(std::uint8_t first)
{
    static constexpr int Bytes[4] = {24, 20, 4, 1};
    return Bytes[first & 3];
}

}  // namespace

PayloadDecoder::PayloadDecoder(const PayloadFormat& format)
{
    const Plan plan = PlanFor(format);
    if (plan.codec.name.empty()) {
        Error = "no decoder for " + format.name;
        return;
    }
    std::string why;
    MediaModule* module = LoadMediaModule(why);
    if (module == nullptr) {
        Error = why;
        return;
    }
    PacketDecoderOpening opened = module->packets(plan.codec);
    if (!opened.decoder) {
        Error = opened.error;
        return;
    }
    Frames = std::move(opened.decoder);
    FrameBytes = plan.frameBytes;
    G729 = plan.codec.name == "g729";
    G723 = plan.codec.name == "g723_1";
    if (plan.codec.name == "pcm_mulaw" || plan.codec.name == "pcm_alaw") BytesPerSample = plan.codec.channels;
    if (plan.codec.name == "pcm_s16be") BytesPerSample = 2 * plan.codec.channels;
}

PayloadDecoder::~PayloadDecoder() = default;

int PayloadDecoder::sampleRate() const
{
    return Frames ? Frames->sampleRate() : 0;
}

bool PayloadDecoder::decode(std::span<const std::uint8_t> payload, std::vector<float>& samples)
{
    if (!Frames || payload.empty()) return false;
    const std::size_t before = samples.size();
    bool whole = true;
    if (FrameBytes > 0) {
        // Several frames of one size; G.729 ends with a 2-byte silence
        // frame (Annex B), which is 10 ms of silence here.
        const auto bytes = static_cast<std::size_t>(FrameBytes);
        std::size_t at = 0;
        for (; at + bytes <= payload.size(); at += bytes) {
            whole = decodeFrame(payload.subspan(at, bytes), samples) && whole;
        }
        if (payload.size() - at == 2 && G729) {
            samples.insert(samples.end(), 80, 0.0f);
        } else if (at != payload.size()) {
            whole = false;
        }
    } else if (G723) {
        for (std::size_t at = 0; at < payload.size();) {
            const auto bytes = static_cast<std::size_t>(G723FrameBytes(payload[at]));
            if (at + bytes > payload.size()) {
                whole = false;
                break;
            }
            whole = decodeFrame(payload.subspan(at, bytes), samples) && whole;
            at += bytes;
        }
    } else {
        whole = decodeFrame(payload, samples);
    }
    if (!whole) samples.resize(before);
    return whole;
}

bool PayloadDecoder::decodeFrame(std::span<const std::uint8_t> frame, std::vector<float>& samples)
{
    return Frames->decode(frame.data(), frame.size(), samples);
}

}  // namespace tonehark
