#pragma once

#include "recordings/ByteSource.h"

#include <cstdint>

struct AVIOContext;

namespace tonehark::ffmpeg {

// A ByteSource as FFmpeg reads bytes (a custom AVIOContext). Read in order
// as a stream unless `seekable`; never with the length of the whole, which
// a stream does not know before its end.
class SourceIo {
public:
    SourceIo(ByteSource& source, bool seekable);
    ~SourceIo();
    SourceIo(const SourceIo&) = delete;
    SourceIo& operator=(const SourceIo&) = delete;

    AVIOContext* context() const { return Context; }

    // Bytes FFmpeg asks for at a time.
    static constexpr int BufferBytes = 1 << 15;

private:
    static int Read(void* self, unsigned char* into, int count);
    static std::int64_t Seek(void* self, std::int64_t offset, int whence);

    ByteSource& Source;
    AVIOContext* Context = nullptr;
};

}  // namespace tonehark::ffmpeg
