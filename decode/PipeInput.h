#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace tonehark {

// A stream that cannot seek (standard input on a pipe) offered to libsndfile
// as a file of unknown length. While the file is being opened, everything
// read is kept, so that the reader of a format may go back to the start of
// its header; a jump far ahead of what has arrived (to look for a trailer at
// the end of the file) reads as the end of the file, and nothing is consumed
// for it. Once the file is open, reading goes on in order and only a short
// stretch behind the position is kept, so memory stays flat however long the
// stream is.
class PipeInput {
public:
    explicit PipeInput(int fd);

    // The callbacks for sf_open_virtual; the user data is this object.
    static SF_VIRTUAL_IO callbacks();

    // Called when sf_open_virtual has returned: from now on the stream is read
    // in order.
    void opened() { Opened = true; }

    // A read error of the stream (errno), or 0.
    int readError() const { return ReadError; }

    // How many bytes are held now (for tests of the memory bound).
    std::size_t held() const { return Kept.size(); }

    // A jump ahead of what has arrived by more than this, while the file is
    // being opened, reads as the end of the file.
    static constexpr std::int64_t ProbeLimit = 1 << 20;
    // Once open, this much is kept behind the position.
    static constexpr std::int64_t History = 1 << 16;

private:
    std::int64_t read(void* into, std::int64_t count);
    std::int64_t seek(std::int64_t offset, int whence);
    // Reads from the stream until it has arrived up to `end`, or it ended.
    void arrive(std::int64_t end);
    void trim();
    std::int64_t keptEnd() const { return KeptStart + static_cast<std::int64_t>(Kept.size()); }

    int Fd;
    std::vector<char> Kept;      // the stream's bytes from KeptStart on
    std::int64_t KeptStart = 0;
    std::int64_t Position = 0;
    bool Ended = false;
    bool Opened = false;
    int ReadError = 0;
};

}  // namespace tonehark
