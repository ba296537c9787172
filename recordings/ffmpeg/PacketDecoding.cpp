#include "recordings/ffmpeg/PacketDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace tonehark::ffmpeg {

namespace {

class FfmpegPackets : public PacketDecoder {
public:
    ~FfmpegPackets() override
    {
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        avcodec_free_context(&Context);
    }

    // Why it did not open, or empty.
    std::string open(const PacketCodec& codec)
    {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codec.name.c_str());
        const AVCodec* decoder = descriptor != nullptr ? avcodec_find_decoder(descriptor->id) : nullptr;
        if (decoder == nullptr) {
            return "FFmpeg has no decoder for " + codec.name;
        }
        Context = avcodec_alloc_context3(decoder);
        Frame = av_frame_alloc();
        Packet = av_packet_alloc();
        if (Context == nullptr || Frame == nullptr || Packet == nullptr) {
            return "out of memory";
        }
        Context->sample_rate = codec.sampleRate;
        av_channel_layout_default(&Context->ch_layout, std::clamp(codec.channels, 1, 8));
        if (codec.bitsPerCodedSample > 0) Context->bits_per_coded_sample = codec.bitsPerCodedSample;
        if (codec.blockAlign > 0) Context->block_align = codec.blockAlign;
        if (avcodec_open2(Context, decoder, nullptr) < 0) {
            return "FFmpeg cannot open its decoder for " + codec.name;
        }
        Rate = Context->sample_rate > 0 ? Context->sample_rate : codec.sampleRate;
        return {};
    }

    int sampleRate() const override { return Rate; }

    bool decode(const std::uint8_t* data, std::size_t size, std::vector<float>& samples) override
    {
        if (size == 0 || size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
        // FFmpeg's decoders may read a little past a packet's end.
        Padded.assign(data, data + size);
        Padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        Packet->data = Padded.data();
        Packet->size = static_cast<int>(size);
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

private:
    // The frame's channels averaged, appended to `samples`: each channel
    // added in, then the sum scaled once.
    void take(std::vector<float>& samples) const
    {
        const int channels = std::max(1, Frame->ch_layout.nb_channels);
        const int count = Frame->nb_samples;
        const auto format = static_cast<AVSampleFormat>(Frame->format);
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(count), 0.0f);
        float* out = samples.data() + at;
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* plane = Frame->extended_data[planar ? c : 0];
            const int step = planar ? 1 : channels;
            const int first = planar ? 0 : c;
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8:
                for (int i = 0; i < count; ++i) out[i] += (static_cast<float>(plane[first + i * step]) - 128.0f) / 128.0f;
                break;
            case AV_SAMPLE_FMT_S16: {
                const auto* s = reinterpret_cast<const std::int16_t*>(plane);
                for (int i = 0; i < count; ++i) out[i] += static_cast<float>(s[first + i * step]) / 32768.0f;
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                const auto* s = reinterpret_cast<const std::int32_t*>(plane);
                for (int i = 0; i < count; ++i) {
                    out[i] += static_cast<float>(static_cast<double>(s[first + i * step]) / 2147483648.0);
                }
                break;
            }
            case AV_SAMPLE_FMT_FLT: {
                const auto* s = reinterpret_cast<const float*>(plane);
                for (int i = 0; i < count; ++i) out[i] += s[first + i * step];
                break;
            }
            case AV_SAMPLE_FMT_DBL: {
                const auto* s = reinterpret_cast<const double*>(plane);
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

    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    std::vector<std::uint8_t> Padded;
    int Rate = 0;
};

}  // namespace

PacketDecoderOpening OpenPacketDecoder(const PacketCodec& codec)
{
    auto decoder = std::make_unique<FfmpegPackets>();
    PacketDecoderOpening opening;
    opening.error = decoder->open(codec);
    if (opening.error.empty()) {
        opening.decoder = std::move(decoder);
    }
    return opening;
}

}  // namespace tonehark::ffmpeg
