#include "recordings/ffmpeg/SourceIo.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstdio>

namespace tonehark::ffmpeg {

SourceIo::SourceIo(ByteSource& source, bool seekable)
    : Source(source)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
    if (buffer == nullptr) {
        return;
    }
    Context = avio_alloc_context(buffer, BufferBytes, 0, this, Read, nullptr,
                                 seekable ? Seek : nullptr);
    if (Context == nullptr) {
        av_free(buffer);
        return;
    }
    Context->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
}

SourceIo::~SourceIo()
{
    if (Context != nullptr) {
        av_freep(&Context->buffer);
        avio_context_free(&Context);
    }
}

int SourceIo::Read(void* self, unsigned char* into, int count)
{
    ByteSource& source = static_cast<SourceIo*>(self)->Source;
    const std::int64_t got = source.read(into, count);
    if (got > 0) {
        return static_cast<int>(got);
    }
    return source.readError() != 0 ? AVERROR(source.readError()) : AVERROR_EOF;
}

std::int64_t SourceIo::Seek(void* self, std::int64_t offset, int whence)
{
    // The length is not known, and neither is where the end lies.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR) {
        return -1;
    }
    return static_cast<SourceIo*>(self)->Source.seek(offset, whence);
}

}  // namespace tonehark::ffmpeg
