#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tonehark {

// The bytes of a recording as the decoders read them: a file (FileInput)
// or a stream that cannot seek (PipeInput). Both are offered to libsndfile
// in one way, as a file whose length is not known, so that a recording
// gives the same answer however it comes: a header is read from the same
// bytes with the same knowledge, never with a length that only a file has.
// Whether the data reached the end that the header announced is decided
// once the end has come (SoundInput::endedWhole).
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to `count` bytes at the position and moves it on; 0 at the
    // end or on an error (readError()).
    virtual std::int64_t read(void* into, std::int64_t count) = 0;
    // Moves the position (SEEK_SET or SEEK_CUR; the end is not known);
    // returns it, or -1 when it cannot go there.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t tell() const = 0;

    // The `count` bytes from `offset` on (fewer when the recording is
    // shorter), without moving the position; only within the first
    // PeekBound bytes, and before anything else is read.
    virtual std::string peek(std::int64_t offset, std::int64_t count) = 0;
    static constexpr std::int64_t PeekBound = std::int64_t{8} << 20;
    // Replaces bytes within those that peek() gave, for every later read.
    virtual void mend(std::int64_t offset, const std::string& bytes) = 0;
    // Up to `count` of the bytes just before the position.
    virtual std::string behind(std::int64_t count) = 0;
    // Goes back to the first byte, for another reader to try where one
    // failed, when no more than PeekBound bytes have been read; whether it
    // did.
    virtual bool rewind() = 0;

    // Opens the bytes with libsndfile (sf_open_virtual); null when that
    // failed.
    virtual SNDFILE* open(SF_INFO& info);

    // All the recording holds, once that is known: a file's at once, a
    // stream's when it has ended.
    virtual std::optional<std::int64_t> length() const = 0;
    // Whether a read would give bytes, or the end, without waiting.
    virtual bool ready() = 0;
    // A read error (errno), or 0.
    virtual int readError() const = 0;

protected:
    // The callbacks for sf_open_virtual; the user data is the source.
    static SF_VIRTUAL_IO callbacks();
};

}  // namespace tonehark
