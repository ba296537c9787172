#include "recordings/ffmpeg/FfmpegRedaction.h"

#include "recordings/ffmpeg/FfmpegLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace tonehark::ffmpeg {

namespace {

// The members of a family of containers, by the name of the demuxer that
// reads them all, and the one that a copy is written in when the output's
// name does not pick another.
struct Family {
    std::set<std::string> members;
    const char* muxer;
};
const std::map<std::string, Family>& Families()
{
    static const std::map<std::string, Family> families = {
        {"mov", {{"mov", "mp4", "ipod", "3gp", "3g2"}, "mp4"}},
        {"matroska", {{"matroska", "webm"}, "matroska"}},
        {"ogg", {{"ogg", "oga", "opus", "spx"}, "ogg"}},
        {"aac", {{"adts"}, "adts"}},
        {"asf", {{"asf", "asf_stream"}, "asf"}},
    };
    return families;
}

const AVOutputFormat* Muxer(const AVFormatContext* in, const std::string& outName)
{
    std::string demuxer = in->iformat->name;
    demuxer = demuxer.substr(0, demuxer.find(','));
    const auto family = Families().find(demuxer);
    const AVOutputFormat* named = av_guess_format(nullptr, outName.c_str(), nullptr);
    if (named != nullptr && (named->name == demuxer || (family != Families().end() && family->second.members.count(named->name) != 0))) {
        return named;
    }
    if (demuxer == "mov") {
        // The brand that the file was written under.
        const AVDictionaryEntry* brand = av_dict_get(in->metadata, "major_brand", nullptr, 0);
        const std::string major = brand != nullptr ? brand->value : "";
        const char* muxer = major.rfind("M4A", 0) == 0 ? "ipod" : major.rfind("3g2", 0) == 0 ? "3g2"
                            : major.rfind("3g", 0) == 0                                     ? "3gp"
                            : major.rfind("qt", 0) == 0                                     ? "mov"
                                                                                            : "mp4";
        return av_guess_format(muxer, nullptr, nullptr);
    }
    return av_guess_format(family != Families().end() ? family->second.muxer : demuxer.c_str(), nullptr, nullptr);
}

// One stream of sound: decoded, silenced where the spans lie, encoded again.
struct Sound {
    ~Sound()
    {
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
        swr_free(&convert);
        if (fifo != nullptr) {
            av_audio_fifo_free(fifo);
        }
    }

    AVStream* in = nullptr;
    AVStream* out = nullptr;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    SwrContext* convert = nullptr;  // from the decoded frames' sample format to the encoder's
    int convertFrom = -1;
    AVAudioFifo* fifo = nullptr;
    std::int64_t decoded = 0;  // samples decoded, counted as the analysis counted them
    std::int64_t encoded = 0;  // samples handed to the encoder
    std::int64_t firstPts = AV_NOPTS_VALUE;  // in samples
};

class Redaction {
public:
    Redaction(const std::vector<MutedSpan>& spans) : Spans(spans) {}
    ~Redaction()
    {
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        if (Out != nullptr && Out->pb != nullptr && !(Out->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&Out->pb);
        }
        avformat_free_context(Out);
        avformat_close_input(&In);
    }

    std::string run(const std::string& in, const std::string& out, const std::string& outName);

private:
    std::string openInput(const std::string& path);
    std::map<int, std::int64_t> bitRates(const std::string& path);
    std::string addSound(AVStream* in, std::int64_t bitRate);
    std::string addCopy(AVStream* in);
    std::string decode(Sound& sound, const AVPacket* packet);
    std::string take(Sound& sound, AVFrame* frame);
    std::string encode(Sound& sound, bool last);
    std::string write(Sound& sound, AVFrame* frame);
    std::string failure(const std::string& what, int code) const;

    const std::vector<MutedSpan>& Spans;
    AVFormatContext* In = nullptr;
    AVFormatContext* Out = nullptr;
    AVPacket* Packet = av_packet_alloc();
    AVFrame* Frame = av_frame_alloc();
    std::map<int, std::unique_ptr<Sound>> Sounds;  // by the input stream's number
    std::map<int, AVStream*> Copies;               // the same
    std::string Reopened;  // why the input could not be opened again after its packets were counted
};

std::string Redaction::failure(const std::string& what, int code) const
{
    const std::string told = FirstError();
    return what + ": " + (told.empty() ? ErrorText(code) : told);
}

std::string Redaction::openInput(const std::string& path)
{
    avformat_close_input(&In);
    int result = avformat_open_input(&In, ("file:" + path).c_str(), nullptr, nullptr);
    if (result >= 0) {
        result = avformat_find_stream_info(In, nullptr);
    }
    return result < 0 ? failure("FFmpeg cannot read it", result) : std::string();
}

// What each stream's packets come to, in bits a second: for a stream whose
// header names no bit rate (Opus), the rate to encode it at again.
std::map<int, std::int64_t> Redaction::bitRates(const std::string& path)
{
    std::map<int, std::int64_t> bytes;
    std::map<int, std::int64_t> end;
    while (av_read_frame(In, Packet) >= 0) {
        const AVStream* stream = In->streams[Packet->stream_index];
        bytes[Packet->stream_index] += Packet->size;
        if (Packet->pts != AV_NOPTS_VALUE) {
            end[Packet->stream_index] = std::max(
                end[Packet->stream_index], av_rescale_q(Packet->pts + Packet->duration, stream->time_base, AVRational{1, 1000}));
        }
        av_packet_unref(Packet);
    }
    Reopened = openInput(path);
    std::map<int, std::int64_t> rates;
    for (const auto& [stream, count] : bytes) {
        if (end[stream] > 0) {
            rates[stream] = count * 8 * 1000 / end[stream];
        }
    }
    return rates;
}

std::string Redaction::addSound(AVStream* in, std::int64_t bitRate)
{
    auto sound = std::make_unique<Sound>();
    sound->in = in;
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    const AVCodec* encoder = avcodec_find_encoder(in->codecpar->codec_id);
    const std::string codec = avcodec_get_name(in->codecpar->codec_id);
    if (decoder == nullptr) {
        return "FFmpeg has no decoder for its sound (" + codec + ")";
    }
    if (encoder == nullptr) {
        return "FFmpeg has no encoder for its sound (" + codec + "), to encode it again";
    }
    sound->decoder = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(sound->decoder, in->codecpar);
    sound->decoder->pkt_timebase = in->time_base;
    sound->decoder->thread_count = 1;
    int result = avcodec_open2(sound->decoder, decoder, nullptr);
    if (result < 0) {
        return failure("Cannot decode its sound", result);
    }

    AVCodecContext* e = sound->encoder = avcodec_alloc_context3(encoder);
    e->sample_rate = sound->decoder->sample_rate;
    if (sound->decoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_copy(&e->ch_layout, &sound->decoder->ch_layout);
    } else {
        av_channel_layout_default(&e->ch_layout, sound->decoder->ch_layout.nb_channels);
    }
    e->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : sound->decoder->sample_fmt;
    for (const AVSampleFormat* f = encoder->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == sound->decoder->sample_fmt) {
            e->sample_fmt = *f;
        }
    }
    e->bit_rate = in->codecpar->bit_rate > 0 ? in->codecpar->bit_rate : bitRate;
    e->time_base = AVRational{1, e->sample_rate};
    e->thread_count = 1;
    if (Out->oformat->flags & AVFMT_GLOBALHEADER) {
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((result = avcodec_open2(e, encoder, nullptr)) < 0) {
        return failure("Cannot encode its sound again (" + codec + ")", result);
    }
    sound->fifo = av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, 1);
    sound->out = avformat_new_stream(Out, nullptr);
    if (sound->fifo == nullptr || sound->out == nullptr) {
        return "Out of memory";
    }
    avcodec_parameters_from_context(sound->out->codecpar, e);
    sound->out->time_base = e->time_base;
    sound->out->disposition = in->disposition;
    av_dict_copy(&sound->out->metadata, in->metadata, 0);
    Sounds[in->index] = std::move(sound);
    return {};
}

std::string Redaction::addCopy(AVStream* in)
{
    AVStream* out = avformat_new_stream(Out, nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
        return "Out of memory";
    }
    // The tag of another container's family may mean nothing in this one.
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    out->disposition = in->disposition;
    av_dict_copy(&out->metadata, in->metadata, 0);
    Copies[in->index] = out;
    return {};
}

std::string Redaction::run(const std::string& in, const std::string& out, const std::string& outName)
{
    Forget();
    if (Packet == nullptr || Frame == nullptr) {
        return "Out of memory";
    }
    std::string error = openInput(in);
    if (!error.empty()) {
        return error;
    }
    const std::map<int, std::int64_t> rates = bitRates(in);
    if (!Reopened.empty()) {
        return Reopened;
    }
    const AVOutputFormat* muxer = Muxer(In, outName);
    if (muxer == nullptr || avformat_alloc_output_context2(&Out, muxer, nullptr, nullptr) < 0) {
        return std::string("FFmpeg cannot write its container (") + In->iformat->name + ")";
    }
    for (unsigned i = 0; i < In->nb_streams && error.empty(); ++i) {
        AVStream* stream = In->streams[i];
        const auto rate = rates.find(static_cast<int>(i));
        error = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                    ? addSound(stream, rate != rates.end() ? rate->second : 0)
                    : addCopy(stream);
    }
    if (!error.empty()) {
        return error;
    }
    av_dict_copy(&Out->metadata, In->metadata, 0);
    // (An MP4's muxer opens the file again by this name to put its index ahead.)
    Out->url = av_strdup(("file:" + out).c_str());
    int result = 0;
    if (!(muxer->flags & AVFMT_NOFILE) && (result = avio_open(&Out->pb, ("file:" + out).c_str(), AVIO_FLAG_WRITE)) < 0) {
        return failure("Cannot write the copy", result);
    }
    AVDictionary* options = nullptr;
    // An MP4's index ahead of its samples, so that the copy can be read
    // from a pipe.
    av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(Out, &options);
    av_dict_free(&options);
    if (result < 0) {
        return failure("Cannot write the copy", result);
    }

    while (error.empty() && (result = av_read_frame(In, Packet)) >= 0) {
        const auto sound = Sounds.find(Packet->stream_index);
        const auto copy = Copies.find(Packet->stream_index);
        if (sound != Sounds.end()) {
            error = decode(*sound->second, Packet);
        } else if (copy != Copies.end()) {
            av_packet_rescale_ts(Packet, In->streams[Packet->stream_index]->time_base, copy->second->time_base);
            Packet->stream_index = copy->second->index;
            Packet->pos = -1;
            if ((result = av_interleaved_write_frame(Out, Packet)) < 0) {
                error = failure("Cannot write the copy", result);
            }
        }
        av_packet_unref(Packet);
    }
    if (error.empty() && result != AVERROR_EOF) {
        error = failure("FFmpeg cannot read it", result);
    }
    for (auto& [index, sound] : Sounds) {
        if (error.empty()) {
            error = decode(*sound, nullptr);
        }
        if (error.empty()) {
            error = encode(*sound, true);
        }
    }
    if (error.empty() && (result = av_write_trailer(Out)) < 0) {
        error = failure("Cannot write the copy", result);
    }
    return error;
}

// Hands a packet (null: the end) to the decoder and takes what it decodes.
std::string Redaction::decode(Sound& sound, const AVPacket* packet)
{
    int result = avcodec_send_packet(sound.decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        return failure("Cannot decode its sound", result);
    }
    while ((result = avcodec_receive_frame(sound.decoder, Frame)) >= 0) {
        const std::string error = take(sound, Frame);
        av_frame_unref(Frame);
        if (!error.empty()) {
            return error;
        }
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? std::string() : failure("Cannot decode its sound", result);
}

// Silences what of the frame lies within the spans, and queues it for the
// encoder.
std::string Redaction::take(Sound& sound, AVFrame* frame)
{
    const int rate = sound.decoder->sample_rate;
    if (sound.firstPts == AV_NOPTS_VALUE) {
        const std::int64_t pts = frame->best_effort_timestamp;
        sound.firstPts = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, sound.in->time_base, AVRational{1, rate}) : 0;
    }
    const std::int64_t from = sound.decoded;
    const std::int64_t to = from + frame->nb_samples;
    if (av_frame_make_writable(frame) < 0) {
        return "Out of memory";
    }
    for (const MutedSpan& span : Spans) {
        const auto start = std::max(from, static_cast<std::int64_t>(std::floor(span.start * rate)));
        const auto end = std::min(to, static_cast<std::int64_t>(std::ceil(span.end * rate)));
        if (start < end) {
            av_samples_set_silence(frame->extended_data, static_cast<int>(start - from), static_cast<int>(end - start),
                                   frame->ch_layout.nb_channels, static_cast<AVSampleFormat>(frame->format));
        }
    }
    sound.decoded = to;

    AVCodecContext* e = sound.encoder;
    if (frame->format == e->sample_fmt) {
        if (av_audio_fifo_write(sound.fifo, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples) < 0) {
            return "Out of memory";
        }
    } else {
        if (sound.convert == nullptr || sound.convertFrom != frame->format) {
            swr_free(&sound.convert);
            sound.convertFrom = frame->format;
            if (swr_alloc_set_opts2(&sound.convert, &e->ch_layout, e->sample_fmt, rate, &e->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr) < 0 ||
                swr_init(sound.convert) < 0) {
                return "FFmpeg cannot convert its samples for the encoder";
            }
        }
        std::uint8_t** converted = nullptr;
        if (av_samples_alloc_array_and_samples(&converted, nullptr, e->ch_layout.nb_channels, frame->nb_samples,
                                               e->sample_fmt, 0) < 0) {
            return "Out of memory";
        }
        const int got = swr_convert(sound.convert, converted, frame->nb_samples,
                                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        const int written = got > 0 ? av_audio_fifo_write(sound.fifo, reinterpret_cast<void**>(converted), got) : got;
        av_freep(&converted[0]);
        av_freep(&converted);
        if (written < 0) {
            return "FFmpeg cannot convert its samples for the encoder";
        }
    }
    return encode(sound, false);
}

// Encodes what is queued, a frame of the encoder's size at a time; with
// `last`, what is left too, and the encoder's own tail.
std::string Redaction::encode(Sound& sound, bool last)
{
    AVCodecContext* e = sound.encoder;
    const bool anySize = e->frame_size == 0 || (e->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const bool shortLast = anySize || (e->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    while (av_audio_fifo_size(sound.fifo) > 0 &&
           (anySize || av_audio_fifo_size(sound.fifo) >= e->frame_size || last)) {
        const int queued = av_audio_fifo_size(sound.fifo);
        const int size = anySize ? queued : std::min(queued, e->frame_size);
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = size < e->frame_size && !shortLast ? e->frame_size : size;
        frame->format = e->sample_fmt;
        frame->sample_rate = e->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &e->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return "Out of memory";
        }
        // A last frame that the encoder takes only whole is made whole with silence.
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, e->ch_layout.nb_channels, e->sample_fmt);
        av_audio_fifo_read(sound.fifo, reinterpret_cast<void**>(frame->extended_data), size);
        frame->pts = sound.firstPts + sound.encoded;
        sound.encoded += frame->nb_samples;
        const std::string error = write(sound, frame);
        av_frame_free(&frame);
        if (!error.empty()) {
            return error;
        }
    }
    return last ? write(sound, nullptr) : std::string();
}

// Hands a frame (null: the end) to the encoder and writes its packets.
std::string Redaction::write(Sound& sound, AVFrame* frame)
{
    int result = avcodec_send_frame(sound.encoder, frame);
    if (result < 0) {
        return failure("Cannot encode its sound again", result);
    }
    AVPacket* packet = av_packet_alloc();
    while ((result = avcodec_receive_packet(sound.encoder, packet)) >= 0) {
        av_packet_rescale_ts(packet, sound.encoder->time_base, sound.out->time_base);
        packet->stream_index = sound.out->index;
        if ((result = av_interleaved_write_frame(Out, packet)) < 0) {
            break;
        }
    }
    av_packet_free(&packet);
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? std::string() : failure("Cannot write the copy", result);
}

}  // namespace

std::string Redact(const std::string& in, const std::string& out, const std::string& outName,
                   const std::vector<MutedSpan>& spans)
{
    return Redaction(spans).run(in, out, outName);
}

}  // namespace tonehark::ffmpeg
