#include "recordings/PipeInput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tonehark {

PipeInput::PipeInput(int fd, std::int64_t bound)
    : Fd(fd),
      Bound(bound)
{
}

SNDFILE* PipeInput::open(SF_INFO& info)
{
    SNDFILE* file = ByteSource::open(info);
    if (file == nullptr && retry()) {
        file = ByteSource::open(info);
    }
    if (file != nullptr) {
        readInOrder();
    }
    return file;
}

void PipeInput::readInOrder()
{
    Opened = true;
    letGoBefore(Position - History);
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
    if (StopFd < 0 && !Idle) {
        return true;
    }
    const int timeout = Idle ? static_cast<int>(IdleInterval.count()) : -1;
    for (;;) {
        // A descriptor of -1 is left out by poll().
        pollfd fds[2] = {{Fd, POLLIN, 0}, {StopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;  // the read reports what is wrong
        }
        if (ready == 0) {
            Idle();
            continue;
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
    if (!Opened && Widened && Position > keptEnd() && Position + count - KeptStart > Bound) {
        // Beyond the bound: when the stream ends before it, the header
        // reaches past the end of the data, as it would in a file.
        arrive(KeptStart + Bound);
        Outgrown = !Ended || Stopped;
        return 0;
    }
    if (!Opened && !Widened && Jumped && Position >= keptEnd()) {
        // Perhaps the reader only looks for what lies there, and comes back.
        Outgrown = true;
        return 0;
    }
    Jumped = false;
    const bool streaming = FrameBytes > 0 && (Opened || (WhileOpening && count >= ShortReadFloor));
    arrive(Position + (streaming ? FrameBytes : count));
    std::int64_t n = std::clamp<std::int64_t>(keptEnd() - Position, 0, count);
    if (streaming && n < count) {
        n -= n % FrameBytes;
    }
    copy(static_cast<char*>(into), Position, n);
    Position += n;
    if (Opened) {
        letGoBefore(Position - History);
    }
    return n;
}

void PipeInput::copy(char* out, std::int64_t from, std::int64_t count) const
{
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t offset = from + done - KeptStart;
        const std::int64_t within = offset % ChunkSize;
        const std::int64_t part = std::min(count - done, ChunkSize - within);
        std::memcpy(out + done, Chunks[static_cast<std::size_t>(offset / ChunkSize)].get() + within,
                    static_cast<std::size_t>(part));
        done += part;
    }
}

std::string PipeInput::peek(std::int64_t offset, std::int64_t count)
{
    const std::int64_t end = std::min({offset + count, Bound, PeekBound});
    arrive(end);
    if (KeptStart > 0 || offset >= std::min(end, keptEnd())) {
        return {};  // only before anything else is read, and within the bound
    }
    std::string bytes(static_cast<std::size_t>(std::min(end, keptEnd()) - offset), '\0');
    copy(bytes.data(), offset, static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void PipeInput::mend(std::int64_t offset, const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i) - KeptStart;
        if (at >= 0 && at < keptEnd() - KeptStart) {
            Chunks[static_cast<std::size_t>(at / ChunkSize)][static_cast<std::size_t>(at % ChunkSize)] = bytes[i];
        }
    }
}

std::string PipeInput::behind(std::int64_t count)
{
    const std::int64_t to = std::min(Position, keptEnd());
    const std::int64_t from = std::clamp(Position - count, KeptStart, to);
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    copy(bytes.data(), from, to - from);
    return bytes;
}

bool PipeInput::rewind()
{
    if (KeptStart > 0 || Outgrown || ReadError != 0 || Stopped) {
        return false;
    }
    Position = 0;
    Jumped = false;
    return true;
}

std::optional<std::int64_t> PipeInput::length() const
{
    if (!Ended || Stopped) {
        return std::nullopt;
    }
    return keptEnd();
}

bool PipeInput::ready()
{
    if (Position < keptEnd() || Ended) {
        return true;
    }
    pollfd fds = {Fd, POLLIN, 0};
    return ::poll(&fds, 1, 0) > 0;
}

}  // namespace tonehark
