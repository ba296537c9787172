#include "decode/DecodeCommand.h"

#include "tests/decode/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tonehark::testing {
namespace {

TEST(DecodeCommandTest, KeysThatCannotBeWrittenAreAnError)
{
    TempFolder folder;
    ASSERT_EQ(WriteSound(folder / "keys.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, GenerateDtmf("42", {})), "");
    std::ostringstream out;
    out.setstate(std::ios::badbit);  // as a full disk leaves it
    std::ostringstream err;
    ProgressMeter progress(nullptr);
    EXPECT_EQ(RunDecode({(folder / "keys.wav").string()}, {}, out, err, progress), DecodeFailed);
    EXPECT_EQ(err.str(), "tonehark: cannot write the keys to standard output\n");

    std::ostringstream good;
    std::ostringstream quiet;
    EXPECT_EQ(RunDecode({(folder / "keys.wav").string()}, {}, good, quiet, progress), KeysDecoded);
    EXPECT_EQ(good.str(), "42\n");
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace tonehark::testing
