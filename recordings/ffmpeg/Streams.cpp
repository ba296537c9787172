#include "recordings/ffmpeg/Streams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tonehark::ffmpeg {

namespace {

std::string Describe(const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    const char* kind = p->codec_type == AVMEDIA_TYPE_AUDIO ? "sound" : av_get_media_type_string(p->codec_type);
    std::string text = std::to_string(stream->index) + ": " + (kind != nullptr ? kind : "data") + " (" +
                       avcodec_get_name(p->codec_id);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        text += ", " + std::to_string(p->sample_rate) + " Hz, " + std::to_string(p->ch_layout.nb_channels) +
                (p->ch_layout.nb_channels == 1 ? " channel" : " channels");
    }
    return text + ")";
}

}  // namespace

std::string StreamList(const AVFormatContext* format)
{
    std::string list;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        list += (i == 0 ? "" : ", ") + Describe(format->streams[i]);
    }
    return list.empty() ? "none" : list;
}

std::vector<int> SoundStreams(const AVFormatContext* format)
{
    std::vector<int> sound;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            sound.push_back(static_cast<int>(i));
        }
    }
    return sound;
}

}  // namespace tonehark::ffmpeg
