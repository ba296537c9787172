// What is read of a recording before and after libsndfile or libmpg123 read
// it: a file from where its descriptor stood, the kind told by its first
// bytes, the mends of a header, and whether an Ogg stream kept its end.

#include "recordings/FileInput.h"
#include "recordings/RecordingEnd.h"
#include "recordings/RecordingStart.h"

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tonehark::testing {
namespace {

// Peeks at `bytes` as a recording's beginning.
RecordingStart Examine(const std::string& bytes)
{
    return ExamineStart([&](std::int64_t offset, std::int64_t count) {
        return offset >= static_cast<std::int64_t>(bytes.size()) ? std::string()
                                                                 : bytes.substr(static_cast<std::size_t>(offset),
                                                                                static_cast<std::size_t>(count));
    });
}

std::string Mp3Header()
{
    return std::string("\xFF\xF3\x88\xC4", 4) + std::string(8, '\0');
}

// An ID3v2 tag with `size` bytes of body (the size in 7-bit bytes).
std::string Id3(std::uint32_t size)
{
    std::string tag = "ID3\x03";
    tag += '\0';
    tag += '\0';
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag += static_cast<char>((size >> shift) & 0x7F);
    }
    return tag + std::string(size, 'x');
}

std::string Au(std::uint32_t size, bool bigEndian)
{
    std::string header = bigEndian ? ".snd" : "dns.";
    for (const std::uint32_t field : {24u, size, 3u, 8000u, 1u}) {
        for (int i = 0; i < 4; ++i) {
            header += static_cast<char>(field >> (8 * (bigEndian ? 3 - i : i)));
        }
    }
    return header + std::string(100, '\0');
}

TEST(RecordingStartTest, TellsMpegAfterItsTagsAndTheDecodersThatTakeBytesAsTheyCome)
{
    EXPECT_EQ(Examine(Mp3Header()).kind, RecordingStart::Kind::Mpeg);
    EXPECT_EQ(Examine(Id3(1000) + Id3(3) + Mp3Header()).kind, RecordingStart::Kind::Mpeg);
    EXPECT_EQ(Examine("fLaC" + std::string(40, '\0')).kind, RecordingStart::Kind::TakesBytesAsTheyCome);
    EXPECT_EQ(Examine(Id3(10) + "fLaC" + std::string(40, '\0')).kind, RecordingStart::Kind::TakesBytesAsTheyCome);
    EXPECT_EQ(Examine("OggS" + std::string(40, '\0')).kind, RecordingStart::Kind::TakesBytesAsTheyCome);
    EXPECT_EQ(Examine(CraftWav(8000, {1, 2, 3})).kind, RecordingStart::Kind::Other);
    // A frame header with the reserved version, layer, bitrate or rate is
    // none.
    for (const char* bad : {"\xFF\xEB\x88\xC4", "\xFF\xF1\x88\xC4", "\xFF\xF3\xF8\xC4", "\xFF\xF3\x8C\xC4"}) {
        EXPECT_FALSE(IsMpegFrameHeader(std::string(bad, 4))) << std::hex << static_cast<int>(bad[1] & 0xFF);
    }
}

TEST(RecordingStartTest, AnAuSizeOfTwoGigabytesOrMoreIsReadAsTheUnknownOne)
{
    for (const bool bigEndian : {true, false}) {
        for (const std::uint32_t size : {0x80000000u, 0xFFFFFFFEu}) {
            const RecordingStart start = Examine(Au(size, bigEndian));
            EXPECT_EQ(start.mendAt, 8);
            EXPECT_EQ(start.mended, std::string(4, '\xFF'));
        }
        for (const std::uint32_t size : {100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            EXPECT_EQ(Examine(Au(size, bigEndian)).mended, "") << std::hex << size;
        }
    }
}

// libsndfile's decoders of compressed samples have read a block by the time
// it is open: where the data begins is found from the chunks before it.
TEST(RecordingStartTest, FindsWhereAWavsDataBeginsBehindItsChunks)
{
    // RIFF header 12, fmt 8 + 16, data's header 8.
    EXPECT_EQ(Examine(CraftWav(8000, {1, 2, 3})).dataAt, 44);
    // A chunk of odd size is padded to an even one.
    EXPECT_EQ(Examine(CraftWav(8000, {1, 2, 3}, ZeroChunk("LIST", 5) + '\0' + ZeroChunk("fact", 4))).dataAt, 44 + 14 + 12);
    // Chunks that run past the end lead nowhere.
    EXPECT_EQ(Examine(CraftWav(8000, {1, 2, 3}, "LIST" + std::string("\xff\xff\xff\x00", 4))).dataAt, std::nullopt);
    EXPECT_EQ(Examine(Au(100, true)).dataAt, std::nullopt);
}

// An MP4 as writers that do not go back leave it: its index behind its samples.
TEST(RecordingStartTest, TellsAnMp4WhoseIndexLiesBehindItsSamples)
{
    const auto box = [](const std::string& type, std::uint32_t size) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>(size >> shift);
        }
        return bytes + type + std::string(size - 8, '\0');
    };
    const std::string ftyp = box("ftyp", 24);
    EXPECT_TRUE(Examine(ftyp + box("mdat", 1000) + box("moov", 200)).indexBehindSamples);
    EXPECT_TRUE(Examine(ftyp + box("free", 8) + box("mdat", 1000)).indexBehindSamples);
    EXPECT_TRUE(Examine(box("wide", 8) + box("mdat", 1000) + box("moov", 200)).indexBehindSamples);
    EXPECT_FALSE(Examine(ftyp + box("moov", 200) + box("mdat", 1000)).indexBehindSamples);
    EXPECT_FALSE(Examine(box("abcd", 16) + box("mdat", 1000)).indexBehindSamples);
    EXPECT_FALSE(Examine(CraftWav(8000, {1, 2, 3})).indexBehindSamples);
}

TEST(RecordingEndTest, AnOggStreamEndsWithAWholeLastPage)
{
    TempFolder folder;
    DtmfOptions options;
    options.sampleRate = 22050;
    ASSERT_EQ(WriteSound(folder / "keys.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, GenerateDtmf("147", options)),
              "");
    const std::string bytes = ReadAll(folder / "keys.ogg");
    const std::string tail = bytes.substr(bytes.size() > 65536 ? bytes.size() - 65536 : 0);
    EXPECT_TRUE(OggStreamEnds(tail));
    EXPECT_FALSE(OggStreamEnds(tail.substr(0, tail.size() - 1)));  // the last page cut short
    EXPECT_FALSE(OggStreamEnds(bytes.substr(0, bytes.size() / 2)));
}

class FileInputTest : public ::testing::Test {
protected:
    FileInputTest()
    {
        for (int i = 0; i < 1000; ++i) {
            Bytes += static_cast<char>(i % 251);
        }
        WriteAll(Folder / "bytes", Bytes);
        Fd = open((Folder / "bytes").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~FileInputTest() override { close(Fd); }

    std::string readAll(FileInput& input)
    {
        std::string back(2000, '\0');
        back.resize(static_cast<std::size_t>(input.read(back.data(), 2000)));
        return back;
    }

    TempFolder Folder;
    std::string Bytes;
    int Fd = -1;
};

// As a shell hands it over after reading some of it: the recording begins
// where the descriptor stood.
TEST_F(FileInputTest, BeginsWhereTheDescriptorStood)
{
    ASSERT_EQ(lseek(Fd, 44, SEEK_SET), 44);
    FileInput input(Fd);
    EXPECT_EQ(input.length(), 956);
    EXPECT_EQ(input.peek(0, 4), Bytes.substr(44, 4));
    EXPECT_EQ(readAll(input), Bytes.substr(44));
    EXPECT_EQ(input.behind(10), Bytes.substr(990));
}

// The end is not known while the file is read, as for a stream.
TEST_F(FileInputTest, SeeksAnywhereButFromTheEnd)
{
    FileInput input(Fd);
    EXPECT_EQ(input.seek(-4, SEEK_END), -1);
    EXPECT_EQ(input.seek(-1, SEEK_SET), -1);
    EXPECT_EQ(input.seek(5000, SEEK_SET), 5000);
    char byte = 0;
    EXPECT_EQ(input.read(&byte, 1), 0);
    EXPECT_EQ(input.seek(-4100, SEEK_CUR), 900);
    EXPECT_EQ(readAll(input), Bytes.substr(900));
}

TEST_F(FileInputTest, MendedBytesAreReadInPlaceOfTheStoredOnes)
{
    FileInput input(Fd);
    input.mend(8, "\xFF\xFF\xFF\xFF");
    std::string expected = Bytes;
    expected.replace(8, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(input.peek(6, 4), expected.substr(6, 4));
    ASSERT_EQ(input.seek(10, SEEK_SET), 10);
    EXPECT_EQ(readAll(input), expected.substr(10));
}

}  // namespace
}  // namespace tonehark::testing
