#include "tests/support/SoundFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tonehark::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tonehark-decode-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    Path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(Path, ignored);
}

std::string WriteSound(const fs::path& path, int format, int sampleRate, int channels,
                       const std::vector<std::int16_t>& interleaved)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return sf_strerror(nullptr);
    }
    // 16-bit samples written as floats are scaled to full scale 1.0, as
    // other writers do; libsndfile would write them as they are, up to 32767.
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    std::string error;
    if (sf_writef_short(file, interleaved.data(), frames) != frames) {
        error = sf_strerror(file);
    }
    sf_close(file);
    return error;
}

bool CanWrite(int format, int sampleRate, int channels)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& left, const std::vector<std::int16_t>& right)
{
    const std::size_t frames = std::max(left.size(), right.size());
    std::vector<std::int16_t> out(2 * frames, 0);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = i < left.size() ? left[i] : 0;
        out[2 * i + 1] = i < right.size() ? right[i] : 0;
    }
    return out;
}

namespace {

std::string LittleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

}  // namespace

std::string CraftWav(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples, const std::string& chunksBeforeData)
{
    std::string data;
    for (const std::int16_t s : samples) {
        data += LittleEndian(static_cast<std::uint16_t>(s), 2);
    }
    const std::string format = LittleEndian(1, 2) + LittleEndian(1, 2) + LittleEndian(sampleRate, 4) +
                               LittleEndian(sampleRate * 2, 4) + LittleEndian(2, 2) + LittleEndian(16, 2);
    const std::string body = "WAVEfmt " + LittleEndian(16, 4) + format + chunksBeforeData + "data" +
                             LittleEndian(static_cast<std::uint32_t>(data.size()), 4) + data;
    return "RIFF" + LittleEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string ZeroChunk(const std::string& id, std::uint32_t size)
{
    return id + LittleEndian(size, 4) + std::string(size, '\0');
}

void WritePaddedFlac(const fs::path& path, std::string flac, std::uint32_t size, int blocks)
{
    if (flac.compare(0, 4, "fLaC") != 0) {
        throw std::runtime_error("not a FLAC file");
    }
    // Each block's header: a last-block flag, 7 bits of type, 24 bits of size.
    std::size_t at = 4;
    for (;;) {
        const auto header = static_cast<unsigned char>(flac.at(at));
        const std::size_t length = (static_cast<unsigned char>(flac.at(at + 1)) << 16) |
                                   (static_cast<unsigned char>(flac.at(at + 2)) << 8) |
                                   static_cast<unsigned char>(flac.at(at + 3));
        flac[at] = static_cast<char>(header & 0x7F);
        at += 4 + length;
        if (header & 0x80) {
            break;
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(flac.data(), static_cast<std::streamsize>(at));
    const std::string zeros(1 << 16, '\0');
    for (int i = 0; i < blocks; ++i) {
        const char header[4] = {static_cast<char>((i + 1 == blocks ? 0x80 : 0) | 1), static_cast<char>((size >> 16) & 0xFF),
                                static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
        out.write(header, 4);
        for (std::uint32_t left = size; left > 0;) {
            const auto n = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(zeros.size()));
            out.write(zeros.data(), n);
            left -= n;
        }
    }
    out.write(flac.data() + at, static_cast<std::streamsize>(flac.size() - at));
}

void SetFlacSampleRate(std::string& flac, std::uint32_t sampleRate)
{
    // "fLaC", the block's 4-byte header, then 10 bytes of block and frame
    // sizes; the rate is the next 20 bits.
    if (flac.compare(0, 4, "fLaC") != 0 || flac.size() < 21) {
        throw std::runtime_error("not a FLAC file");
    }
    flac[18] = static_cast<char>((sampleRate >> 12) & 0xFF);
    flac[19] = static_cast<char>((sampleRate >> 4) & 0xFF);
    flac[20] = static_cast<char>(((sampleRate & 0xF) << 4) | (static_cast<unsigned char>(flac[20]) & 0xF));
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tonehark::testing
