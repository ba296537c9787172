#include "decode/PipeInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tonehark {

namespace {

constexpr std::size_t ReadSize = 1 << 16;

PipeInput& Self(void* user)
{
    return *static_cast<PipeInput*>(user);
}

}  // namespace

PipeInput::PipeInput(int fd)
    : Fd(fd)
{
}

SF_VIRTUAL_IO PipeInput::callbacks()
{
    SF_VIRTUAL_IO io{};
    // The length is not known before the end has arrived.
    io.get_filelen = [](void*) -> sf_count_t { return SF_COUNT_MAX; };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t { return Self(user).seek(offset, whence); };
    io.read = [](void* into, sf_count_t count, void* user) -> sf_count_t { return Self(user).read(into, count); };
    io.write = nullptr;
    io.tell = [](void* user) -> sf_count_t { return Self(user).Position; };
    return io;
}

std::int64_t PipeInput::seek(std::int64_t offset, int whence)
{
    std::int64_t target = -1;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        target = Position + offset;
    }
    // The end is unknown, and what has been let go cannot be read again.
    if (target < KeptStart) {
        return -1;
    }
    Position = target;
    return Position;
}

void PipeInput::arrive(std::int64_t end)
{
    char chunk[ReadSize];
    while (!Ended && keptEnd() < end) {
        const ssize_t got = ::read(Fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                ReadError = errno;
            }
            Ended = true;
            break;
        }
        Kept.insert(Kept.end(), chunk, chunk + got);
        if (Opened) {
            trim();
        }
    }
}

void PipeInput::trim()
{
    // Let go of what lies more than History behind the position, in large
    // steps so that the bytes kept are not moved for every read.
    const std::int64_t keepFrom = std::min(Position - History, keptEnd());
    if (keepFrom - KeptStart >= 4 * History) {
        Kept.erase(Kept.begin(), Kept.begin() + (keepFrom - KeptStart));
        KeptStart = keepFrom;
    }
}

std::int64_t PipeInput::read(void* into, std::int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    if (!Opened && Position > keptEnd() + ProbeLimit) {
        return 0;
    }
    arrive(Position + count);
    const std::int64_t available = std::max<std::int64_t>(0, keptEnd() - Position);
    const std::int64_t n = std::min(count, available);
    if (n > 0) {
        std::memcpy(into, Kept.data() + (Position - KeptStart), static_cast<std::size_t>(n));
        Position += n;
    }
    if (Opened) {
        trim();
    }
    return n;
}

}  // namespace tonehark
