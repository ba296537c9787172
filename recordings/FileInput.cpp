#include "recordings/FileInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tonehark {

FileInput::FileInput(int fd)
    : Fd(fd),
      Start(std::max<std::int64_t>(::lseek(fd, 0, SEEK_CUR), 0))
{
}

std::int64_t FileInput::readAt(char* into, std::int64_t count, std::int64_t at)
{
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(Fd, into + done, static_cast<std::size_t>(count - done), Start + at + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                ReadError = errno;
            }
            break;
        }
        done += got;
    }
    // The mended bytes that fall within what was read.
    const std::int64_t from = std::max(at, MendedAt);
    const std::int64_t to = std::min(at + done, MendedAt + static_cast<std::int64_t>(Mended.size()));
    for (std::int64_t i = from; i < to; ++i) {
        into[i - at] = Mended[static_cast<std::size_t>(i - MendedAt)];
    }
    return done;
}

std::int64_t FileInput::read(void* into, std::int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    const std::int64_t got = readAt(static_cast<char*>(into), count, Position);
    Position += got;
    Furthest = std::max(Furthest, Position);
    return got;
}

std::int64_t FileInput::seek(std::int64_t offset, int whence)
{
    // As for a stream, the end is not known while the file is read.
    if (whence != SEEK_SET && whence != SEEK_CUR) {
        return -1;
    }
    const std::int64_t target = whence == SEEK_SET ? offset : Position + offset;
    if (target < 0) {
        return -1;
    }
    Position = target;
    return Position;
}

std::string FileInput::peek(std::int64_t offset, std::int64_t count)
{
    count = std::clamp<std::int64_t>(count, 0, PeekBound - std::min(offset, PeekBound));
    std::string bytes(static_cast<std::size_t>(count), '\0');
    bytes.resize(static_cast<std::size_t>(readAt(bytes.data(), count, offset)));
    return bytes;
}

void FileInput::mend(std::int64_t offset, const std::string& bytes)
{
    MendedAt = offset;
    Mended = bytes;
}

std::string FileInput::behind(std::int64_t count)
{
    const std::int64_t from = std::max<std::int64_t>(Position - count, 0);
    std::string bytes(static_cast<std::size_t>(Position - from), '\0');
    bytes.resize(static_cast<std::size_t>(readAt(bytes.data(), Position - from, from)));
    return bytes;
}

bool FileInput::rewind()
{
    // As far as a stream keeps its bytes while a header is read.
    if (Furthest > PeekBound) {
        return false;
    }
    Position = 0;
    return true;
}

std::optional<std::int64_t> FileInput::length() const
{
    struct stat status {};
    if (::fstat(Fd, &status) != 0) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(status.st_size - Start, 0);
}

}  // namespace tonehark
