#include "recordings/ffmpeg/FfmpegLog.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>

namespace tonehark::ffmpeg {

namespace {

// The decode mode runs on one thread, and FFmpeg's decoders are asked for
// one: the callback is never called by two at once.
std::string First;

void Keep(void* part, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR || !First.empty()) {
        return;
    }
    char line[512];
    int prefix = 0;  // without "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x...]"
    av_log_format_line2(part, level, format, arguments, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    First = text;
}

}  // namespace

void QuietenLogging()
{
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(Keep);
}

void Forget()
{
    First.clear();
}

std::string FirstError()
{
    return First;
}

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace tonehark::ffmpeg
