#include "captures/PayloadDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <mutex>

namespace tonehark {

namespace {

std::string Upper(const std::string& text)
{
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// How an encoding is decoded: the decoder, the rate of its samples (0: as
// the decoder says), the bits of a sample (G.726), the bytes of a frame
// where a payload holds several (0: the payload is one packet).
struct Plan {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int bits = 0;
    int frameBytes = 0;
};

Plan PlanFor(const PayloadFormat& format)
{
    const std::string name = Upper(format.name);
    const int clock = format.clockRate;
    if (name == "PCMU") return {AV_CODEC_ID_PCM_MULAW, clock, 0, 0};
    if (name == "PCMA") return {AV_CODEC_ID_PCM_ALAW, clock, 0, 0};
    // G.722's RTP clock runs at 8 kHz for its 16 kHz sound (RFC 3551).
    if (name == "G722") return {AV_CODEC_ID_ADPCM_G722, 16000, 0, 0};
    if (name == "GSM") return {AV_CODEC_ID_GSM, 8000, 0, 33};
    if (name == "G729" || name == "G729A") return {AV_CODEC_ID_G729, 8000, 0, 10};
    if (name == "OPUS") return {AV_CODEC_ID_OPUS, 48000, 0, 0};
    if (name == "ILBC") {
        const bool thirty = format.parameters.find("mode=30") != std::string::npos;
        return {AV_CODEC_ID_ILBC, 8000, 0, thirty ? 50 : 38};
    }
    if (name == "L16") return {AV_CODEC_ID_PCM_S16BE, clock, 0, 0};
    if (name == "G726-16" || name == "G726-24" || name == "G726-32" || name == "G726-40") {
        return {AV_CODEC_ID_ADPCM_G726LE, 8000, std::stoi(name.substr(5)) / 8, 0};
    }
    if (name == "AAL2-G726-32") return {AV_CODEC_ID_ADPCM_G726, 8000, 4, 0};
    if (name == "G723") return {AV_CODEC_ID_G723_1, 8000, 0, 0};
    if (name == "SPEEX") return {AV_CODEC_ID_SPEEX, clock, 0, 0};
    return {};
}

// G.723.1's frames: the two low bits of the first byte tell the length.
int G723FrameBytes(std::uint8_t first)
{
    static constexpr int Bytes[4] = {24, 20, 4, 1};
    return Bytes[first & 3];
}

void QuietLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

bool DecodableEncoding(const PayloadFormat& format)
{
    const Plan plan = PlanFor(format);
    return plan.codec != AV_CODEC_ID_NONE && avcodec_find_decoder(plan.codec) != nullptr;
}

int PayloadDecoder::SampleRateOf(const PayloadFormat& format)
{
    return PlanFor(format).rate;
}

PayloadDecoder::PayloadDecoder(const PayloadFormat& format)
{
    QuietLibrary();
    const Plan plan = PlanFor(format);
    const AVCodec* codec = plan.codec != AV_CODEC_ID_NONE ? avcodec_find_decoder(plan.codec) : nullptr;
    if (codec == nullptr) {
        Error = "no decoder for " + format.name;
        return;
    }
    Context = avcodec_alloc_context3(codec);
    Frame = av_frame_alloc();
    Packet = av_packet_alloc();
    if (Context == nullptr || Frame == nullptr || Packet == nullptr) {
        Error = "out of memory";
        return;
    }
    Context->sample_rate = plan.rate;
    // Opus is decoded as one channel whatever was sent: the keys are
    // looked for in the channels' mix.
    const int channels = plan.codec == AV_CODEC_ID_OPUS ? 1 : std::clamp(format.channels, 1, 8);
    av_channel_layout_default(&Context->ch_layout, channels);
    if (plan.bits > 0) Context->bits_per_coded_sample = plan.bits;
    if (plan.codec == AV_CODEC_ID_ILBC) Context->block_align = plan.frameBytes;
    FrameBytes = plan.codec == AV_CODEC_ID_ILBC ? 0 : plan.frameBytes;
    if (avcodec_open2(Context, codec, nullptr) < 0) {
        Error = "cannot open the decoder for " + format.name;
        return;
    }
    Rate = Context->sample_rate > 0 ? Context->sample_rate : plan.rate;
    G723 = plan.codec == AV_CODEC_ID_G723_1;
    if (plan.codec == AV_CODEC_ID_PCM_MULAW || plan.codec == AV_CODEC_ID_PCM_ALAW) BytesPerSample = channels;
    if (plan.codec == AV_CODEC_ID_PCM_S16BE) BytesPerSample = 2 * channels;
}

PayloadDecoder::~PayloadDecoder()
{
    av_packet_free(&Packet);
    av_frame_free(&Frame);
    avcodec_free_context(&Context);
}

bool PayloadDecoder::decode(std::span<const std::uint8_t> payload, std::vector<float>& samples)
{
    if (!Error.empty() || payload.empty()) return false;
    const std::size_t before = samples.size();
    bool whole = true;
    if (FrameBytes > 0) {
        // Several frames of one size; G.729 ends with a 2-byte silence
        // frame (Annex B), which is 10 ms of silence here.
        std::size_t at = 0;
        for (; at + static_cast<std::size_t>(FrameBytes) <= payload.size(); at += static_cast<std::size_t>(FrameBytes)) {
            whole = decodeFrame(payload.subspan(at, static_cast<std::size_t>(FrameBytes)), samples) && whole;
        }
        if (payload.size() - at == 2 && Context->codec_id == AV_CODEC_ID_G729) {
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
    Padded.assign(frame.begin(), frame.end());
    Padded.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    Packet->data = Padded.data();
    Packet->size = static_cast<int>(frame.size());
    if (avcodec_send_packet(Context, Packet) < 0) {
        return false;
    }
    while (avcodec_receive_frame(Context, Frame) == 0) {
        if (Frame->sample_rate > 0) Rate = Frame->sample_rate;
        take(samples);
        av_frame_unref(Frame);
    }
    return true;
}

void PayloadDecoder::take(std::vector<float>& samples)
{
    const int channels = std::max(1, Frame->ch_layout.nb_channels);
    const int count = Frame->nb_samples;
    const auto format = static_cast<AVSampleFormat>(Frame->format);
    const std::size_t at = samples.size();
    samples.resize(at + static_cast<std::size_t>(count), 0.0f);
    float* out = samples.data() + at;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // Each channel added in, then the sum scaled once.
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t* data = Frame->extended_data[planar ? c : 0];
        const int step = planar ? 1 : channels;
        const int first = planar ? 0 : c;
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            for (int i = 0; i < count; ++i) out[i] += (static_cast<float>(data[first + i * step]) - 128.0f) / 128.0f;
            break;
        case AV_SAMPLE_FMT_S16: {
            const auto* s = reinterpret_cast<const std::int16_t*>(data);
            for (int i = 0; i < count; ++i) out[i] += static_cast<float>(s[first + i * step]) / 32768.0f;
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            const auto* s = reinterpret_cast<const std::int32_t*>(data);
            for (int i = 0; i < count; ++i) {
                out[i] += static_cast<float>(static_cast<double>(s[first + i * step]) / 2147483648.0);
            }
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            const auto* s = reinterpret_cast<const float*>(data);
            for (int i = 0; i < count; ++i) out[i] += s[first + i * step];
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            const auto* s = reinterpret_cast<const double*>(data);
            for (int i = 0; i < count; ++i) out[i] += static_cast<float>(s[first + i * step]);
            break;
        }
        default: break;
        }
    }
    if (channels > 1) {
        for (int i = 0; i < count; ++i) out[i] /= static_cast<float>(channels);
    }
}

}  // namespace tonehark
