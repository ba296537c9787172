#pragma once

#include "recordings/ByteSource.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tonehark {

// A stream that cannot seek (a pipe, a character device such as a radio
// interface's, a named pipe) as a ByteSource, with memory bounded whatever
// the stream holds.
//
// While the file is being opened, the bytes read are kept, up to `bound` of
// them, so that the reader of a format may go back in its header (to the
// start, or to the data after looking for chunks behind it):
// - reading on in order past the bound lets go of the oldest bytes (a FLAC
//   file's padding passes through this way);
// - a jump forward to or past the end of what has arrived reads as the end
//   of the file, and nothing is waited for or consumed for it: the reader
//   of WAV jumps over the data to look for chunks behind it, and comes
//   back, and a live stream's data must not be waited for before its
//   header is read;
// - a jump back to bytes let go fails.
// When the opening fails after such a jump, it starts over from the first
// byte with jumps allowed as far as the bound (the reader of WAV also jumps
// over chunks before the data that it does not know, and does not come
// back). When the opening fails after that, outgrown() says that the header
// needed more of the stream than is kept.
//
// Once the file is open, reading goes on in order and only a short stretch
// behind the position is kept, so memory stays flat however long the
// stream is.
//
// A live stream (a receiver's sound on a pipe) is decoded as it comes when
// streamFrames() is set: a read then gives the whole frames that have
// arrived as soon as there is one, rather than waiting for all it asked
// for. A wait for the stream also ends when the descriptor given to
// stopOn() turns readable; the stream then ends there.
class PipeInput : public ByteSource {
public:
    // All that is kept of a stream while its header is read.
    static constexpr std::int64_t HeaderBound = std::int64_t{8} << 20;
    // Once open, this much is kept behind the position.
    static constexpr std::int64_t History = 1 << 16;

    explicit PipeInput(int fd, std::int64_t bound = HeaderBound);

    // Opens the stream with libsndfile (sf_open_virtual), trying again
    // wider when that is worth it; null when it failed.
    SNDFILE* open(SF_INFO& info) override;

    std::int64_t read(void* into, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t tell() const override { return Position; }
    std::string peek(std::int64_t offset, std::int64_t count) override;
    void mend(std::int64_t offset, const std::string& bytes) override;
    std::string behind(std::int64_t count) override;
    bool rewind() override;
    std::optional<std::int64_t> length() const override;
    bool ready() override;

    // Once the file is open, reads give whole frames of `bytes` as soon as
    // one has arrived. Only for encodings whose reader in libsndfile takes
    // a short read as the data so far (PCM, floats, A-law and u-law), and
    // with 1 for decoders that take any bytes as they come (libFLAC,
    // libogg). For those, `whileOpening` has reads of at least
    // ShortReadFloor bytes give what has come while the header is read too
    // (a decoder filling its buffer); shorter ones, as libsndfile reads a
    // header's fields, still wait for all they ask.
    void streamFrames(int bytes, bool whileOpening = false)
    {
        FrameBytes = bytes;
        WhileOpening = whileOpening;
    }
    static constexpr std::int64_t ShortReadFloor = 1024;
    // A wait for the stream ends when `fd` turns readable, and the stream
    // is taken as ended there.
    void stopOn(int fd) { StopFd = fd; }
    // While a wait for the stream lasts, `idle` is called each time another
    // `interval` has passed with nothing arriving (a receiver whose squelch
    // closed, a sender that paused); the wait then goes on.
    void onIdle(std::function<void()> idle, std::chrono::milliseconds interval)
    {
        Idle = std::move(idle);
        IdleInterval = interval;
    }
    // From now on the stream is read in order, and only History is kept
    // behind the position (open() does this once the header is read).
    void readInOrder();
    // Whether the stream was ended by the descriptor of stopOn().
    bool stopped() const { return Stopped; }

    // A read error of the stream (errno), or 0.
    int readError() const override { return ReadError; }
    // Whether the reader wanted more of the stream than the bound keeps.
    bool outgrown() const { return Outgrown; }

    // How many bytes of memory the kept bytes take now, and took at most.
    std::int64_t held() const { return static_cast<std::int64_t>(Chunks.size() + (Spare ? 1 : 0)) * ChunkSize; }
    std::int64_t mostHeld() const { return MostHeld; }

private:
    static constexpr std::int64_t ChunkSize = 1 << 16;

    // After a failed opening: when a jump was refused and nothing has been
    // let go, starts over from the first byte with jumps allowed as far as
    // the bound, and returns true.
    bool retry();

    // Reads from the stream until it has arrived up to `end`, or it ended.
    void arrive(std::int64_t end);
    // Waits until the stream can be read; false when the wait was stopped.
    bool waitForStream();
    // Lets go of the chunks that lie wholly before `position`.
    void letGoBefore(std::int64_t position);
    std::int64_t keptEnd() const;
    // Copies `count` kept bytes from the stream's offset `from`.
    void copy(char* out, std::int64_t from, std::int64_t count) const;

    int Fd;
    std::int64_t Bound;
    // The stream's bytes from KeptStart on, in chunks of ChunkSize; the last
    // one holds LastFill bytes.
    std::deque<std::unique_ptr<char[]>> Chunks;
    std::unique_ptr<char[]> Spare;  // a chunk let go, to be filled again
    std::int64_t LastFill = 0;
    std::int64_t KeptStart = 0;
    std::int64_t Position = 0;
    bool Ended = false;
    bool Opened = false;
    bool Widened = false;  // retry() has allowed jumps as far as the bound
    bool Jumped = false;   // the position was moved forward since the last read
    bool Outgrown = false;
    int ReadError = 0;
    std::int64_t MostHeld = 0;
    int FrameBytes = 0;
    bool WhileOpening = false;
    int StopFd = -1;
    bool Stopped = false;
    std::function<void()> Idle;
    std::chrono::milliseconds IdleInterval{0};
};

}  // namespace tonehark
