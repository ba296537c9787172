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

// The name in the progress line is escaped as in every other line: a
// terminal obeys nothing in it.
TEST(DecodeCommandTest, TheProgressLineShowsTheNameEscaped)
{
    TempFolder folder;
    const auto file = folder / "esc\x1b]2;PWNED\a.wav";
    ASSERT_EQ(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, GenerateDtmf("42", {})), "");
    std::ostringstream terminal;
    auto now = std::chrono::steady_clock::time_point{};
    // Each look at the clock is a second later, so every update shows.
    ProgressMeter progress(&terminal, [&] { return now += std::chrono::seconds(1); });
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunDecode({file.string()}, {}, out, err, progress), KeysDecoded);
    EXPECT_EQ(out.str(), "42\n");
    const std::string shown = "\r" + folder.path().string() + R"(/esc\e]2;PWNED\a.wav: )";
    EXPECT_EQ(terminal.str().rfind(shown, 0), 0u) << terminal.str();
    EXPECT_EQ(terminal.str().find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.str().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace tonehark::testing
