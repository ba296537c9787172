// Headerless samples (--raw): every encoding decodes to the keys of the WAV
// that it was made from, from a file and from a pipe.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

struct RawCase {
    const char* encoding;
    int format;  // libsndfile's encoding and byte order
    int rate = 8000;
    int channels = 1;
    bool fromStandardInput = false;
};

void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.encoding << " " << c.rate << " Hz " << c.channels << " channels"
        << (c.fromStandardInput ? " from standard input" : "");
}

class RawInputTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawInputTest, DecodesTheKeysOfTheWavItCameFrom)
{
    const RawCase& c = GetParam();
    TempFolder folder;
    const fs::path wav = folder / "keys.wav";
    const Recording recording = WriteKeys(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels, 21);
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    const fs::path raw = folder / "keys.raw";
    ASSERT_EQ(WriteSound(raw, SF_FORMAT_RAW | c.format, c.rate, c.channels, samples), "");

    const ProgramRun fromWav = Decode({"--times", wav.string()});
    ASSERT_EQ(fromWav.status, 0) << fromWav.err;
    ProgramInput input;
    std::string argument = raw.string();
    if (c.fromStandardInput) {
        input = StandardInput(ReadAll(raw));
        argument = "-";
    }
    const ProgramRun fromRaw = Decode({"--times", "--raw", "--rate", std::to_string(c.rate), "--encoding", c.encoding,
                                       "--channels", std::to_string(c.channels), argument},
                                      input);
    EXPECT_EQ(fromRaw.status, 0) << fromRaw.err;
    EXPECT_EQ(fromRaw.err, "");
    // The same keys at the same times; the 8-bit and companded encodings
    // lose the low bits of the samples, but none of the keys.
    EXPECT_EQ(fromRaw.out, fromWav.out);
    EXPECT_EQ(std::count(fromRaw.out.begin(), fromRaw.out.end(), '\n'), static_cast<long>(recording.keys.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RawInputTest,
    ::testing::Values(RawCase{"s8", SF_FORMAT_PCM_S8}, RawCase{"u8", SF_FORMAT_PCM_U8},
                      RawCase{"s16le", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
                      RawCase{"s16be", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
                      RawCase{"s24le", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
                      RawCase{"s32le", SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE},
                      RawCase{"f32le", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE},
                      RawCase{"f64le", SF_FORMAT_DOUBLE | SF_ENDIAN_LITTLE}, RawCase{"ulaw", SF_FORMAT_ULAW},
                      RawCase{"alaw", SF_FORMAT_ALAW},
                      // Low tones on the left and high ones on the right: only
                      // the average of the channels holds keys.
                      RawCase{"s16le", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 44100, 2},
                      RawCase{"f32le", SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE, 44100, 2, true}),
    [](const ::testing::TestParamInfo<RawCase>& info) {
        return std::string(info.param.encoding) + "_" + std::to_string(info.param.rate) + "Hz_" +
               std::to_string(info.param.channels) + (info.param.fromStandardInput ? "ch_Stdin" : "ch_File");
    });

}  // namespace
}  // namespace tonehark::testing
