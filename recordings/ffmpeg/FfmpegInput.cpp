#include "recordings/ffmpeg/FfmpegInput.h"

#include "recordings/ffmpeg/FfmpegLog.h"
#include "recordings/ffmpeg/Streams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace tonehark::ffmpeg {

namespace {

constexpr int AmrFramesPerSecond = 50;

// Whether an AMR packet is a frame of comfort noise (SID) or one sent where
// nothing was (NO_DATA), which a phone sends between words, and which
// FFmpeg's AMR decoders do not decode. Its first byte tells its type.
bool ComfortNoise(AVCodecID codec, const AVPacket* packet)
{
    if (packet->size < 1 || (codec != AV_CODEC_ID_AMR_NB && codec != AV_CODEC_ID_AMR_WB)) {
        return false;
    }
    const int type = (packet->data[0] >> 3) & 15;
    // Narrowband: 0-7 speech, 8-11 comfort noise, 15 no data; wideband: 0-8
    // speech, 9 comfort noise, 14 speech lost, 15 no data. The others are
    // for later use: a frame of such a type is damage.
    if (codec == AV_CODEC_ID_AMR_NB) {
        return (type >= 8 && type <= 11) || type == 15;
    }
    return type == 9 || type == 14 || type == 15;
}

}  // namespace

FfmpegInput::FfmpegInput(ByteSource& source, bool seekable)
    : Source(source),
      Io(source, seekable)
{
}

FfmpegInput::~FfmpegInput()
{
    swr_free(&Convert);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
    avformat_close_input(&Format);
}

MediaOpening FfmpegInput::Open(ByteSource& source, bool seekable, int stream)
{
    MediaOpening opening;
    std::unique_ptr<FfmpegInput> input(new FfmpegInput(source, seekable));
    Forget();
    // Only a container that FFmpeg knows with some certainty is taken for
    // one: at its weakest guesses, text and zeros are sound of some kind.
    const AVInputFormat* container = nullptr;
    if (input->Io.context() == nullptr ||
        av_probe_input_buffer2(input->Io.context(), &container, "", nullptr, 0, ProbeBytes) <= LeastScore ||
        container == nullptr) {
        opening.error = source.readError() != 0 ? std::strerror(source.readError()) : "";
        return opening;
    }
    opening.recognised = true;
    input->Format = avformat_alloc_context();
    if (input->Format == nullptr) {
        opening.error = "Cannot start FFmpeg: out of memory";
        return opening;
    }
    input->Format->pb = input->Io.context();
    input->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    opening.error = input->openStream(container, stream);
    if (opening.error.empty()) {
        opening.input = std::move(input);
    }
    return opening;
}

std::string FfmpegInput::openStream(const AVInputFormat* container, int stream)
{
    // On failure FFmpeg frees the context itself.
    int result = avformat_open_input(&Format, "", container, nullptr);
    // The lengths that the container gives each stream, before FFmpeg
    // fills in those it does not with the whole's.
    std::vector<std::int64_t> declared;
    for (unsigned i = 0; result >= 0 && i < Format->nb_streams; ++i) {
        declared.push_back(Format->streams[i]->duration);
    }
    if (result >= 0) {
        result = avformat_find_stream_info(Format, nullptr);
    }
    if (result < 0) {
        return Source.readError() != 0 ? std::strerror(Source.readError()) : fault("");
    }
    const std::string streams = "; its streams: " + StreamList(Format);
    if (stream >= static_cast<int>(Format->nb_streams)) {
        return "It has no stream " + std::to_string(stream) + streams;
    }
    if (stream >= 0 && Format->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return "Stream " + std::to_string(stream) + " is not sound" + streams;
    }
    Stream = stream >= 0 ? stream : av_find_best_stream(Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (Stream < 0) {
        return "It holds no sound" + streams;
    }
    Declared = Stream < static_cast<int>(declared.size()) ? declared[static_cast<std::size_t>(Stream)] : AV_NOPTS_VALUE;

    const AVCodecParameters* parameters = Format->streams[Stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
        return std::string("FFmpeg has no decoder for its sound (") + avcodec_get_name(parameters->codec_id) + ")";
    }
    Codec = avcodec_alloc_context3(decoder);
    Packet = av_packet_alloc();
    Frame = av_frame_alloc();
    if (Codec == nullptr || Packet == nullptr || Frame == nullptr) {
        return "Cannot start FFmpeg: out of memory";
    }
    avcodec_parameters_to_context(Codec, parameters);
    Codec->pkt_timebase = Format->streams[Stream]->time_base;
    // The decode mode runs on one thread.
    Codec->thread_count = 1;
    if ((result = avcodec_open2(Codec, decoder, nullptr)) < 0) {
        return fault(ErrorText(result));
    }
    // The first frame tells the rate and the channels as they are decoded;
    // it is taken once what silence came before it has been given out.
    std::int64_t leading = 0;
    while (!decodeFrame(true) && Silence > 0) {
        leading += Silence;
        Silence = 0;
    }
    if (!Error.empty() || Ended) {
        return Error.empty() ? "Truncated or corrupt data: no sound in it could be decoded" : Error;
    }
    Silence = leading;
    Rate = Frame->sample_rate;
    Channels = Frame->ch_layout.nb_channels;
    HeldFrame = true;
    return {};
}

void FfmpegInput::takeSilence(std::int64_t count)
{
    Pending.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(Channels), 0.0f);
    PendingAt = 0;
}

std::string FfmpegInput::fault(const std::string& words) const
{
    const std::string told = FirstError();
    std::string text = "Truncated or corrupt data: " + (told.empty() ? words : told);
    if (text.back() == ' ') {
        text += "FFmpeg could not read it";
    }
    return Rate > 0 ? text + ", after " + std::to_string(Given + static_cast<std::int64_t>(PendingAt)) + " frames"
                    : text;
}

std::optional<std::int64_t> FfmpegInput::frames() const
{
    if (Declared == AV_NOPTS_VALUE || Declared <= 0 || Rate <= 0) {
        return std::nullopt;
    }
    return av_rescale_q(Declared, Format->streams[Stream]->time_base, AVRational{1, Rate});
}

std::vector<int> FfmpegInput::soundStreams() const
{
    return SoundStreams(Format);
}

void FfmpegInput::feed()
{
    const int result = av_read_frame(Format, Packet);
    if (result == AVERROR_EOF) {
        avcodec_send_packet(Codec, nullptr);
        Draining = true;
        return;
    }
    if (result < 0) {
        Error = Source.readError() != 0 ? std::strerror(Source.readError()) : fault(ErrorText(result));
        return;
    }
    if (Packet->stream_index == Stream && ComfortNoise(Codec->codec_id, Packet)) {
        // Between words, where the decoder has nothing to decode: silence
        // as long as a frame, so that what follows keeps its time.
        const int rate = Rate > 0 ? Rate : Codec->sample_rate;
        Silence += rate / AmrFramesPerSecond;
    } else if (Packet->stream_index == Stream) {
        const int sent = avcodec_send_packet(Codec, Packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            Error = fault(ErrorText(sent));
        }
    }
    av_packet_unref(Packet);
}

bool FfmpegInput::decodeFrame(bool mayWait)
{
    while (Error.empty() && !Ended) {
        const int result = avcodec_receive_frame(Codec, Frame);
        if (result >= 0) {
            return true;
        }
        if (result == AVERROR_EOF) {
            Ended = true;
        } else if (result != AVERROR(EAGAIN)) {
            Error = fault(ErrorText(result));
        } else if (Draining) {
            Ended = true;
        } else if (Silence > 0 || (!mayWait && !Source.ready())) {
            return false;
        } else {
            feed();
        }
    }
    return false;
}

void FfmpegInput::take()
{
    const int frames = Frame->nb_samples;
    LargestFrame = std::max(LargestFrame, frames);
    if (Frame->sample_rate != Rate || Frame->ch_layout.nb_channels != Channels) {
        Error = "Truncated or corrupt data: the sample rate or the channels change after " +
                std::to_string(Given) + " frames";
        av_frame_unref(Frame);
        return;
    }
    if (Convert == nullptr || ConvertFrom != Frame->format) {
        swr_free(&Convert);
        ConvertFrom = Frame->format;
        if (swr_alloc_set_opts2(&Convert, &Frame->ch_layout, AV_SAMPLE_FMT_FLT, Rate, &Frame->ch_layout,
                                static_cast<AVSampleFormat>(Frame->format), Rate, 0, nullptr) < 0 ||
            swr_init(Convert) < 0) {
            Error = std::string("FFmpeg cannot convert its samples (") +
                    av_get_sample_fmt_name(static_cast<AVSampleFormat>(Frame->format)) + ")";
            av_frame_unref(Frame);
            return;
        }
    }
    Pending.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(Channels));
    auto* out = reinterpret_cast<std::uint8_t*>(Pending.data());
    const int got = swr_convert(Convert, &out, frames, const_cast<const std::uint8_t**>(Frame->extended_data), frames);
    Pending.resize(static_cast<std::size_t>(std::max(got, 0)) * static_cast<std::size_t>(Channels));
    PendingAt = 0;
    av_frame_unref(Frame);
}

std::int64_t FfmpegInput::read(float* samples, std::int64_t count)
{
    std::int64_t total = 0;
    while (total < count && Error.empty()) {
        const std::size_t pendingFrames = Pending.size() / static_cast<std::size_t>(std::max(Channels, 1));
        if (PendingAt < pendingFrames) {
            const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(pendingFrames - PendingAt), count - total);
            std::memcpy(samples + total * Channels, Pending.data() + PendingAt * static_cast<std::size_t>(Channels),
                        static_cast<std::size_t>(n * Channels) * sizeof(float));
            PendingAt += static_cast<std::size_t>(n);
            total += n;
            continue;
        }
        Given += static_cast<std::int64_t>(pendingFrames);
        Pending.clear();
        PendingAt = 0;
        if (Silence > 0) {
            // A piece at a time: a byte of comfort noise stands for 20 ms.
            const std::int64_t piece = std::min<std::int64_t>(Silence, SilencePiece);
            takeSilence(piece);
            Silence -= piece;
        } else if (HeldFrame) {
            HeldFrame = false;
            take();
        } else if (Ended) {
            break;
        } else if (decodeFrame(total == 0)) {
            // What has been decoded is handed out before more is waited for.
            take();
        } else if (Ended && Error.empty()) {
            judgeEnd();
        } else if (Silence == 0) {
            break;  // nothing more has come for now
        }
    }
    return total;
}

void FfmpegInput::judgeEnd()
{
    // FFmpeg read on past a fault that it told of.
    if (!FirstError().empty()) {
        Error = fault("");
        return;
    }
    // Two frames of the codec's (as decoded), or 20 ms, short is no cut:
    // what encoders pad their last frame with, or leave out of the length,
    // and what a decoder keeps of its first and last, varies (WMA's loses a
    // frame at each end).
    const auto expected = frames();
    const std::int64_t slack = std::max(2 * std::max(Codec->frame_size, LargestFrame), Rate / 50);
    if (expected && Given < *expected - slack) {
        Error = "Truncated or corrupt data: it ends after " + std::to_string(Given) + " of " +
                std::to_string(*expected) + " frames";
    }
}

}  // namespace tonehark::ffmpeg
