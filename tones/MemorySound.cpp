/*
 * Encodes and decodes sound files entirely in memory by giving libsndfile virtual I/O callbacks
 * over a Memory object, a byte string with a position. ReadSound copies the bytes into a Memory,
 * reads float frames in chunks and averages the channels to mono. WriteSound lets libsndfile grow
 * an empty Memory and returns its bytes. Failures come back as text, with "unknown error" when
 * libsndfile gives no message.
 */
#include "tones/MemorySound.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tonehark {

namespace {

// The bytes of a file and a position in them, as libsndfile's virtual I/O
// sees a file.
struct Memory {
    std::string bytes;
    sf_count_t at = 0;
};

// Each callback gets the Memory that was passed to sf_open_virtual.
Memory& Of(void* user)
{
    return *static_cast<Memory*>(user);
}

SF_VIRTUAL_IO MemoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(Of(user).bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        Memory& m = Of(user);
        // SEEK_SET counts from 0. With 100 bytes, SEEK_END and offset -10 give 90. A position
        // below 0 is refused with -1 and leaves the position as it was; a position past the end is
        // allowed.
        const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? static_cast<sf_count_t>(m.bytes.size()) : 0;
        if (base + offset < 0) {
            return -1;
        }
        m.at = base + offset;
        return m.at;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        Memory& m = Of(user);
        const auto size = static_cast<sf_count_t>(m.bytes.size());
        // Reads what is left, at most `count`: at 90 of 100 bytes, a request for 4096 gets 10;
        // past the end, 0.
        const sf_count_t n = std::clamp<sf_count_t>(size - m.at, 0, count);
        if (n > 0) {
            std::memcpy(ptr, m.bytes.data() + m.at, static_cast<std::size_t>(n));
            m.at += n;
        }
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* user) -> sf_count_t {
        Memory& m = Of(user);
        // Writing past the end grows the string, and any gap is filled with zero bytes.
        const auto end = static_cast<std::size_t>(m.at + count);
        if (end > m.bytes.size()) {
            m.bytes.resize(end);
        }
        std::memcpy(m.bytes.data() + m.at, ptr, static_cast<std::size_t>(count));
        m.at += count;
        return count;
    };
    io.tell = [](void* user) -> sf_count_t { return Of(user).at; };
    return io;
}

std::string Words(const char* message)
{
    return message != nullptr ? message : "unknown error";
}

}  // namespace

MemorySound ReadSound(const std::string& bytes)
{
    MemorySound sound;
    Memory memory{bytes, 0};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
        // With no file, sf_strerror reports the error of the failed open.
        sound.error = "not a readable sound file: " + Words(sf_strerror(nullptr));
        return sound;
    }
    sound.sampleRate = info.samplerate;
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr sf_count_t Chunk = 4096;
    // Room for Chunk frames with their channels interleaved.
    std::vector<float> frames(static_cast<std::size_t>(Chunk) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), Chunk);
        // 0 both at the end and on an error; sf_error below tells them apart.
        if (got <= 0) {
            break;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += frames[static_cast<std::size_t>(i) * channels + c];
            }
            // A stereo frame of 0.5 and -0.1 gives 0.2.
            sound.samples.push_back(sum / static_cast<float>(channels));
        }
    }
    // Samples read before the damage are kept along with the error.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        sound.error = "damaged sound data: " + Words(sf_strerror(file));
    }
    sf_close(file);
    return sound;
}

std::string WriteSound(const std::vector<float>& samples, int sampleRate, int format, std::string& error)
{
    Memory memory;
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr) {
        error = "cannot encode: " + Words(sf_strerror(nullptr));
        return {};
    }
    // Written as 16-bit samples, the inverse of how they are read (s / 32768),
    // rounded to the nearest and clipped to the 16-bit range; libsndfile's own
    // conversion of floats scales by 32767 and wraps G.711 samples beyond
    // full scale to the other sign.
    std::vector<short> shorts(samples.size());
    std::transform(samples.begin(), samples.end(), shorts.begin(), [](float v) {
        // 0.5 gives 16384; 1.0 gives 32768, clipped to 32767; -1.0 gives -32768.
        return static_cast<short>(std::lround(std::clamp(static_cast<double>(v) * 32768.0, -32768.0, 32767.0)));
    });
    const auto count = static_cast<sf_count_t>(shorts.size());
    // A partial write counts as a failure, and nothing is returned.
    const bool whole = sf_writef_short(file, shorts.data(), count) == count;
    if (!whole) {
        error = "cannot encode: " + Words(sf_strerror(file));
    }
    sf_close(file);
    // Taken after sf_close, because closing can still write header fields through the callbacks.
    return whole ? memory.bytes : std::string();
}

}  // namespace tonehark
