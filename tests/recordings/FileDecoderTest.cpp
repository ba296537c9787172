// Recordings whose data ends early, and recordings that only look as if it did.

#include "recordings/FileDecoder.h"

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

struct Cut {
    const char* name;
    int format;
    int rate;
    const char* cause;  // how the report begins
};

void PrintTo(const Cut& c, std::ostream* os)
{
    *os << c.name;
}

class FileDecoderCutTest : public ::testing::TestWithParam<Cut> {};

TEST_P(FileDecoderCutTest, ARecordingCutInTwoIsReportedWithTheKeysBeforeTheCut)
{
    const Cut& c = GetParam();
    if (!CanWrite(c.format, c.rate, 1)) {
        GTEST_SKIP() << "the installed libsndfile does not write " << c.name;
    }
    TempFolder folder;
    DtmfOptions options;
    options.sampleRate = c.rate;
    const std::string keys = "0123456789*#ABCD";
    ASSERT_EQ(WriteSound(folder / "whole", c.format, c.rate, 1, GenerateDtmf(keys, options)), "");
    const std::string bytes = ReadAll(folder / "whole");
    WriteAll(folder / "cut", bytes.substr(0, bytes.size() * 6 / 10));

    const FileDecoding whole = DecodeFile((folder / "whole").string());
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.keys.size(), keys.size());

    const FileDecoding cut = DecodeFile((folder / "cut").string());
    EXPECT_TRUE(cut.opened);
    EXPECT_EQ(cut.error.rfind(c.cause, 0), 0u) << cut.error;
    EXPECT_LT(cut.keys.size(), keys.size());
    // The same keys heard at the same times; the last may end with the cut.
    for (std::size_t i = 0; i < cut.keys.size(); ++i) {
        EXPECT_EQ(cut.keys[i].key, whole.keys[i].key);
        EXPECT_EQ(cut.keys[i].start, whole.keys[i].start);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FileDecoderCutTest,
                         ::testing::Values(Cut{"Wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, "Truncated: the data ends after"},
                                           Cut{"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, "Truncated or corrupt data: it ends after"},
                                           Cut{"OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, "Truncated or corrupt data: the stream has no end"},
                                           Cut{"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, "Truncated or corrupt data: the stream has no end"},
                                           Cut{"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, "Truncated or corrupt data: it ends after"}),
                         [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// A WAV written to a pipe cannot go back to fill in its lengths; the writer
// leaves a placeholder that promises more than the file holds.
TEST(FileDecoderTest, AWavWithAPlaceholderLengthIsNotTakenForACutOne)
{
    TempFolder folder;
    const std::string keys = "5551234";
    ASSERT_EQ(WriteSound(folder / "keys.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                         GenerateDtmf(keys, [] {
                             DtmfOptions o;
                             o.sampleRate = 8000;
                             return o;
                         }())),
              "");
    std::string bytes = ReadAll(folder / "keys.wav");
    ASSERT_EQ(bytes.compare(36, 4, "data"), 0);
    for (const std::uint32_t placeholder : {0xFFFFFFFFu, 0x7FFFF000u}) {
        std::memcpy(&bytes[4], &placeholder, 4);   // RIFF length
        std::memcpy(&bytes[40], &placeholder, 4);  // data length
        WriteAll(folder / "streamed.wav", bytes);
        const FileDecoding decoded = DecodeFile((folder / "streamed.wav").string());
        EXPECT_EQ(decoded.error, "") << std::hex << placeholder;
        std::string heard;
        for (const DecodedKey& k : decoded.keys) {
            heard += k.key;
        }
        EXPECT_EQ(heard, keys) << std::hex << placeholder;
    }
}

}  // namespace
}  // namespace tonehark::testing
