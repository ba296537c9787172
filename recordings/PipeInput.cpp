#include "recordings/PipeInput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tonehark {

namespace {

PipeInput& Self(void* user)
{
    return *static_cast<PipeInput*>(user);
}

}  // namespace

PipeInput::PipeInput(int fd, std::int64_t bound)
    : Fd(fd),
      Bound(bound)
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

SNDFILE* PipeInput::open(SF_INFO& info)
{
    SF_VIRTUAL_IO io = callbacks();
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, this);
    if (file == nullptr && retry()) {
        file = sf_open_virtual(&io, SFM_READ, &info, this);
    }
    if (file != nullptr) {
        // From now on the stream is read in order.
        Opened = true;
        letGoBefore(Position - History);
    }
    return file;
}

bool PipeInput::retry()
{
    if (!Outgrown || Widened || KeptStart > 0 || ReadError != 0) {
        return false;
    }
    Widened = true;
    Outgrown = false;
    Position = 0;
    return true;
}

std::int64_t PipeInput::keptEnd() const
{
    return Chunks.empty() ? KeptStart : KeptStart + static_cast<std::int64_t>(Chunks.size() - 1) * ChunkSize + LastFill;
}

std::int64_t PipeInput::seek(std::int64_t offset, int whence)
{
    // The end is unknown.
    if (whence != SEEK_SET && whence != SEEK_CUR) {
        return -1;
    }
    const std::int64_t target = whence == SEEK_SET ? offset : Position + offset;
    if (target < KeptStart) {
        // What has been let go cannot be read again.
        Outgrown = Outgrown || target >= 0;
        return -1;
    }
    Jumped = target > Position;
    Position = target;
    return Position;
}

void PipeInput::letGoBefore(std::int64_t position)
{
    // The last chunk stays: it is being filled.
    while (Chunks.size() > 1 && KeptStart + ChunkSize <= position) {
        // One chunk let go is kept to be filled again, so that a stream
        // passing through does not allocate for every chunk.
        Spare = std::move(Chunks.front());
        Chunks.pop_front();
        KeptStart += ChunkSize;
    }
}

bool PipeInput::waitForStream()
{
    if (StopFd < 0) {
        return true;
    }
    for (;;) {
        pollfd fds[2] = {{Fd, POLLIN, 0}, {StopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;  // the read reports what is wrong
        }
        if (fds[1].revents != 0) {
            Stopped = true;
            return false;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

void PipeInput::arrive(std::int64_t end)
{
    while (!Ended && keptEnd() < end) {
        if (Chunks.empty() || LastFill == ChunkSize) {
            // Past the bound, the oldest bytes make room, but never those
            // still to be read.
            letGoBefore(Opened ? Position - History : std::min(Position, keptEnd() - Bound));
            Chunks.push_back(Spare ? std::move(Spare) : std::make_unique<char[]>(ChunkSize));
            LastFill = 0;
            MostHeld = std::max(MostHeld, held());
        }
        if (!waitForStream()) {
            Ended = true;
            break;
        }
        const ssize_t got = ::read(Fd, Chunks.back().get() + LastFill, static_cast<std::size_t>(ChunkSize - LastFill));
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
        LastFill += got;
    }
}

std::int64_t PipeInput::read(void* into, std::int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    if (!Opened && (Widened ? Position > keptEnd() && Position + count - KeptStart > Bound
                            : Jumped && Position >= keptEnd())) {
        // Perhaps the reader only looks for what lies there, and comes back.
        Outgrown = true;
        return 0;
    }
    Jumped = false;
    const bool streaming = Opened && FrameBytes > 0;
    arrive(Position + (streaming ? FrameBytes : count));
    std::int64_t n = std::clamp<std::int64_t>(keptEnd() - Position, 0, count);
    if (streaming && n < count) {
        n -= n % FrameBytes;
    }
    auto* out = static_cast<char*>(into);
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t offset = Position - KeptStart;
        const std::int64_t within = offset % ChunkSize;
        const std::int64_t part = std::min(n - done, ChunkSize - within);
        std::memcpy(out + done, Chunks[static_cast<std::size_t>(offset / ChunkSize)].get() + within,
                    static_cast<std::size_t>(part));
        done += part;
        Position += part;
    }
    if (Opened) {
        letGoBefore(Position - History);
    }
    return n;
}

}  // namespace tonehark
