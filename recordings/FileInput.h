#pragma once

#include "recordings/ByteSource.h"

#include <cstdint>
#include <string>

namespace tonehark {

// A regular file as a ByteSource: read where the position is (pread), to
// wherever the file ends when it is read. The recording begins where the
// descriptor stood when it was handed over, as with standard input that a
// shell has read a little of already.
class FileInput : public ByteSource {
public:
    // `fd` stays the caller's.
    explicit FileInput(int fd);

    std::int64_t read(void* into, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t tell() const override { return Position; }
    std::string peek(std::int64_t offset, std::int64_t count) override;
    void mend(std::int64_t offset, const std::string& bytes) override;
    std::string behind(std::int64_t count) override;
    bool rewind() override;
    std::optional<std::int64_t> length() const override;
    bool ready() override { return true; }
    int readError() const override { return ReadError; }

private:
    // Reads at `at`, with the mended bytes in place.
    std::int64_t readAt(char* into, std::int64_t count, std::int64_t at);

    int Fd;
    std::int64_t Start;  // the file's offset where the recording begins
    std::int64_t Position = 0;
    std::int64_t Furthest = 0;  // how far it has been read
    std::int64_t MendedAt = 0;
    std::string Mended;
    int ReadError = 0;
};

}  // namespace tonehark
