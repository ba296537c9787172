#include "recordings/RecordingStart.h"

#include "recordings/ByteSource.h"

#include <utility>

namespace tonehark {

namespace {

std::uint32_t Byte(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// The size of an ID3v2 tag at the start of `bytes` (its header, body and
// footer), or 0 when there is none. Its size is written in four bytes of
// seven bits each.
std::int64_t Id3v2Size(const std::string& bytes)
{
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0 || Byte(bytes, 3) < 2 || Byte(bytes, 3) > 4) {
        return 0;
    }
    std::int64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (Byte(bytes, i) >= 0x80) {
            return 0;
        }
        size = (size << 7) | Byte(bytes, i);
    }
    const bool footer = (Byte(bytes, 5) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// The chunks of a RIFF WAVE file (little-endian, or big-endian as RIFX)
// from its first on, up to its `data` chunk: where that chunk's bytes begin,
// and how many it announces. Each chunk is an id, a size and the size's
// bytes, padded to an even length. Chunks are looked for only as far as a
// header may reach.
std::optional<std::pair<std::int64_t, std::int64_t>> WaveData(
    const std::string& head, const std::function<std::string(std::int64_t, std::int64_t)>& peek)
{
    const bool bigEndian = head.compare(0, 4, "RIFX") == 0;
    if ((!bigEndian && head.compare(0, 4, "RIFF") != 0) || head.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    constexpr int MostChunks = 1000;
    std::int64_t at = 12;
    for (int chunk = 0; chunk < MostChunks; ++chunk) {
        const std::string header = peek(at, 8);
        if (header.size() < 8) {
            return std::nullopt;
        }
        std::int64_t size = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            size |= static_cast<std::int64_t>(Byte(header, 4 + i)) << (8 * (bigEndian ? 3 - i : i));
        }
        if (header.compare(0, 4, "data") == 0) {
            return std::pair{at + 8, size};
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::uint64_t BigEndian(const std::string& bytes, std::size_t at, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | Byte(bytes, at + i);
    }
    return value;
}

}  // namespace

bool IndexBehindSamples(const std::function<std::string(std::int64_t, std::int64_t)>& peek)
{
    // Each box: its size (32 bits, or 1 and then 64 bits; 0: to the end)
    // and its type. A file begins with `ftyp`, or, as QuickTime wrote them,
    // with one of the boxes that it puts first.
    constexpr int MostBoxes = 64;
    std::int64_t at = 0;
    for (int box = 0; box < MostBoxes; ++box) {
        const std::string header = peek(at, 16);
        if (header.size() < 8) {
            return false;
        }
        const std::string type = header.substr(4, 4);
        if (box == 0 && type != "ftyp" && type != "wide" && type != "free" && type != "skip" && type != "mdat" &&
            type != "moov") {
            return false;
        }
        if (type == "moov") {
            return false;
        }
        if (type == "mdat") {
            return true;
        }
        std::uint64_t size = BigEndian(header, 0, 4);
        if (size == 1 && header.size() == 16) {
            size = BigEndian(header, 8, 8);
        }
        if (size < 8 || size > static_cast<std::uint64_t>(ByteSource::PeekBound)) {
            return false;
        }
        at += static_cast<std::int64_t>(size);
    }
    return false;
}

bool IsMpegFrameHeader(const std::string& bytes)
{
    if (bytes.size() < 4 || Byte(bytes, 0) != 0xFF || (Byte(bytes, 1) & 0xE0) != 0xE0) {
        return false;
    }
    const std::uint32_t version = (Byte(bytes, 1) >> 3) & 3;
    const std::uint32_t layer = (Byte(bytes, 1) >> 1) & 3;
    const std::uint32_t bitrate = Byte(bytes, 2) >> 4;
    const std::uint32_t rate = (Byte(bytes, 2) >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

RecordingStart ExamineStart(const std::function<std::string(std::int64_t, std::int64_t)>& peek)
{
    RecordingStart start;
    // ID3v2 tags (of MP3 files, and now and then of others) are passed over.
    std::int64_t at = 0;
    std::string head = peek(at, 12);
    for (std::int64_t tag = Id3v2Size(head); tag > 0; tag = Id3v2Size(head)) {
        at += tag;
        head = peek(at, 12);
    }
    start.indexBehindSamples = at == 0 && IndexBehindSamples(peek);
    if (IsMpegFrameHeader(head)) {
        start.kind = RecordingStart::Kind::Mpeg;
    } else if (head.compare(0, 4, "fLaC") == 0 || head.compare(0, 4, "OggS") == 0) {
        start.kind = RecordingStart::Kind::TakesBytesAsTheyCome;
    }
    if (at > 0 || head.size() < 12) {
        return start;
    }
    if (const auto data = WaveData(head, peek)) {
        start.dataAt = data->first;
        start.dataBytes = data->second;
    }

    // An AU file's data size is unsigned, and 0xFFFFFFFF when the writer did
    // not know it (some write 0xFFFFFFFE); the data then runs to the end.
    // libsndfile takes a size of 2 GiB or more as negative and reads
    // nothing: such a size is read as the unknown one.
    const bool bigEndian = head.compare(0, 4, ".snd") == 0;
    if (bigEndian || head.compare(0, 4, "dns.") == 0) {
        std::uint32_t size = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            size |= Byte(head, 8 + i) << (8 * (bigEndian ? 3 - i : i));
        }
        if (size >= 0x80000000u && size != 0xFFFFFFFFu) {
            start.mendAt = 8;
            start.mended = std::string(4, '\xFF');
        }
    }
    return start;
}

}  // namespace tonehark
