// Recordings, streams, names and standard streams crafted to misbehave: the
// decode mode keeps its memory bounded whatever a header claims, reports
// each fault in one line of its own words, and prints names escaped.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;

// The program's largest resident size when it decodes a short recording:
// mostly the libraries it maps (more under the sanitizers).
long BaselinePeakKilobytes()
{
    static const long peak = [] {
        TempFolder folder;
        WriteAll(folder / "short.wav", CraftWav(8000, std::vector<std::int16_t>(8000, 0)));
        const ProgramRun run = Decode({(folder / "short.wav").string()});
        EXPECT_EQ(run.status, 1) << run.err;
        return run.peakKilobytes;
    }();
    return peak;
}

const std::string Keys = "147*";

std::vector<std::int16_t> KeySamples(int rate)
{
    DtmfOptions options;
    options.sampleRate = rate;
    return GenerateDtmf(Keys, options);
}

std::vector<std::int16_t> Noise(std::size_t count, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-3000, 3000);
    std::vector<std::int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<std::int16_t>(value(rng));
    }
    return samples;
}

std::string KeysFlac()
{
    TempFolder folder;
    EXPECT_EQ(WriteSound(folder / "keys.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, KeySamples(8000)), "");
    return ReadAll(folder / "keys.flac");
}

std::string FlacAt(std::uint32_t rate)
{
    std::string bytes = KeysFlac();
    SetFlacSampleRate(bytes, rate);
    return bytes;
}

// ---------------------------------------------------------------------------
// Sample rates

struct RateCase {
    const char* name;
    std::function<std::string()> bytes;
    int status;
    std::string err;  // after "tonehark: NAME: "
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(HeaderRateTest, IsRefusedOrReadWithBoundedMemory)
{
    const RateCase& c = GetParam();
    TempFolder folder;
    const fs::path file = folder / "crafted";
    WriteAll(file, c.bytes());
    const ProgramRun run = Decode({file.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err.empty() ? "" : "tonehark: " + file.string() + ": " + c.err + "\n");
    // The conversion once took 725 MB for the 1 Hz recording.
    EXPECT_LT(run.peakKilobytes, 300 * 1024);
}

const std::string OutOfRange = " Hz (1000 to 1000000 Hz are read)";

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderRateTest,
    ::testing::Values(
        // Each 4,096 samples of these once became 45 million at 11,025 Hz.
        RateCase{"Wav1Hz", [] { return CraftWav(1, Noise(10'000)); }, 2, "Unusable sample rate in the header: 1" + OutOfRange},
        RateCase{"Wav999Hz", [] { return CraftWav(999, Noise(4096)); }, 2, "Unusable sample rate in the header: 999" + OutOfRange},
        RateCase{"Wav1000001Hz", [] { return CraftWav(1'000'001, Noise(4096)); }, 2,
                 "Unusable sample rate in the header: 1000001" + OutOfRange},
        RateCase{"Flac1Hz", [] { return FlacAt(1); }, 2, "Unusable sample rate in the header: 1" + OutOfRange},
        RateCase{"FlacHighestItCanSay", [] { return FlacAt((1 << 20) - 1); }, 2,
                 "Unusable sample rate in the header: 1048575" + OutOfRange},
        // The edges are read: a minute at 1,000 Hz, half a second at 1 MHz.
        RateCase{"Wav1000Hz", [] { return CraftWav(1000, Noise(60'000)); }, 1, ""},
        RateCase{"Wav1000000Hz", [] { return CraftWav(1'000'000, Noise(500'000)); }, 1, ""}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pipes

// 32 MB of FLAC padding, four times what is kept of a pipe while a header is
// read: it passes through, and the keys behind it are decoded.
TEST(PipeTest, FlacPaddingBeyondTheBoundDecodesWithBoundedMemory)
{
    BaselinePeakKilobytes();
    TempFolder folder;
    WritePaddedFlac(folder / "padded.flac", KeysFlac(), (1 << 24) - 1, 2);
    const ProgramRun run = Decode({"-"}, StandardInputFrom(folder / "padded.flac"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Keys + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.peakKilobytes, BaselinePeakKilobytes() + 12 * 1024);
}

TEST(PipeTest, AWavWithATwoMegabyteChunkBeforeItsDataDecodes)
{
    const ProgramRun run = Decode({"-"}, StandardInput(CraftWav(8000, KeySamples(8000), ZeroChunk("LIST", 2 << 20))));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Keys + "\n");
    EXPECT_EQ(run.err, "");
}

// As a file it decodes; through a pipe the header would need more than is
// kept, and the error says so.
TEST(PipeTest, AHeaderBeyondTheBoundFailsWithAMessageThatSaysSo)
{
    TempFolder folder;
    WriteAll(folder / "big-header.wav", CraftWav(8000, KeySamples(8000), ZeroChunk("LIST", 9 << 20)));
    BaselinePeakKilobytes();  // measured while the test holds no large file
    const ProgramRun asFile = Decode({(folder / "big-header.wav").string()});
    EXPECT_EQ(asFile.status, 0) << asFile.err;
    EXPECT_EQ(asFile.out, Keys + "\n");

    const ProgramRun onPipe = Decode({"-"}, StandardInputFrom(folder / "big-header.wav"));
    EXPECT_EQ(onPipe.status, 2);
    EXPECT_EQ(onPipe.out, "(failed)\n");
    EXPECT_EQ(onPipe.err, "tonehark: (standard input): The header reaches beyond the first 8 MiB, all that is kept of a "
                          "pipe; decode it as a file\n");
    EXPECT_LT(onPipe.peakKilobytes, BaselinePeakKilobytes() + 12 * 1024);
}

// ---------------------------------------------------------------------------
// The MPEG decoder's own words

struct Mp3Case {
    const char* name;
    std::size_t keep;  // bytes kept of the recording
    bool onPipe;
    std::string cause;  // how the report begins
};

void PrintTo(const Mp3Case& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedMp3Test : public ::testing::TestWithParam<Mp3Case> {};

// libmpg123 writes warnings to standard error itself ("Warning: Xing stream
// size off ...", "[src/libmpg123/parse.c...] warning: ..."); all that comes
// out is the one line that reports the fault.
TEST_P(DamagedMp3Test, StandardErrorIsExactlyOneLine)
{
    const Mp3Case& c = GetParam();
    const int format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (!CanWrite(format, 16000, 1)) {
        GTEST_SKIP() << "the installed libsndfile does not write MP3";
    }
    TempFolder folder;
    ASSERT_EQ(WriteSound(folder / "whole.mp3", format, 16000, 1, KeySamples(16000)), "");
    WriteAll(folder / "cut.mp3", ReadAll(folder / "whole.mp3").substr(0, c.keep));

    const std::string file = (folder / "cut.mp3").string();
    const ProgramRun run = c.onPipe ? Decode({"-"}, StandardInputFrom(file)) : Decode({file});
    EXPECT_EQ(run.status, 2);
    const std::string start = "tonehark: " + (c.onPipe ? std::string("(standard input)") : file) + ": " + c.cause;
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DamagedMp3Test,
    ::testing::Values(Mp3Case{"First100Bytes", 100, false, "Truncated or corrupt MPEG data: no frame in it could be decoded"},
                      Mp3Case{"First100BytesOnAPipe", 100, true, "Truncated or corrupt MPEG data: no frame in it could be decoded"},
                      Mp3Case{"CutAfterAFewFrames", 3000, false, "Truncated or corrupt data: it ends after "},
                      Mp3Case{"CutAfterAFewFramesOnAPipe", 3000, true, "Truncated or corrupt data: it ends after "}),
    [](const ::testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Names

// A name that is not UTF-8 reaches open() byte for byte, and is shown escaped.
TEST(NameTest, ANameThatIsNotUtf8IsOpened)
{
    TempFolder folder;
    const fs::path odd = folder / "x\xff.wav";
    const fs::path plain = folder / "plain.wav";
    WriteAll(odd, CraftWav(8000, KeySamples(8000)));
    WriteAll(plain, CraftWav(8000, KeySamples(8000)));

    const ProgramRun alone = Decode({odd.string()});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, Keys + "\n");
    EXPECT_EQ(alone.err, "");

    const ProgramRun both = Decode({odd.string(), plain.string()});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, folder.path().string() + R"(/x\xff.wav: )" + Keys + "\n" + plain.string() + ": " + Keys + "\n");
}

struct NameCase {
    const char* name;
    std::string file;
    std::string shown;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class NameErrorTest : public ::testing::TestWithParam<NameCase> {};

// The exact bytes of the error line: one line, and nothing in it that a
// terminal obeys.
TEST_P(NameErrorTest, TheErrorLineShowsTheNameEscaped)
{
    TempFolder folder;
    const ProgramRun run = Decode({(folder / GetParam().file).string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tonehark: " + folder.path().string() + "/" + GetParam().shown + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameErrorTest,
    ::testing::Values(NameCase{"TitleAndClearScreen", "esc\x1b]2;PWNED\a\x1b[2Jred.wav", R"(esc\e]2;PWNED\a\e[2Jred.wav)"},
                      NameCase{"LineFeed", "two\nlines.wav", R"(two\nlines.wav)"},
                      NameCase{"CarriageReturn", "hidden\rtonehark: fine.wav", R"(hidden\rtonehark: fine.wav)"},
                      NameCase{"InvalidBytes", "caf\xe9\xff.wav", R"(caf\xe9\xff.wav)"},
                      NameCase{"C1Control", "csi\xc2\x9b" "2J.wav", R"(csi\xc2\x9b2J.wav)"},
                      NameCase{"Utf8IsShownAsItIs", "Grüße.wav", "Grüße.wav"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Standard streams

TEST(StandardStreamTest, AClosedStandardInputIsRefusedAndTheOthersDecode)
{
    TempFolder folder;
    WriteAll(folder / "keys.wav", CraftWav(8000, KeySamples(8000)));
    ProgramInput closed;
    closed.inputClosed = true;

    // A line for it, marked as failed; its error names it once.
    const ProgramRun alone = Decode({"-"}, closed);
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.out, "(failed)\n");
    EXPECT_EQ(alone.err, "tonehark: Standard input is closed\n");

    const ProgramRun beside = Decode({"-", (folder / "keys.wav").string()}, closed);
    EXPECT_EQ(beside.status, 2);
    EXPECT_EQ(beside.out, "(standard input): (failed)\n" + (folder / "keys.wav").string() + ": " + Keys + "\n");
    EXPECT_EQ(beside.err, "tonehark: Standard input is closed\n");
}

class FullOutputTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FullOutputTest, AFailedWriteOfTheOutputIsAnError)
{
    TempFolder folder;
    WriteAll(folder / "keys.wav", CraftWav(8000, KeySamples(8000)));
    std::vector<std::string> args = GetParam();
    for (std::string& arg : args) {
        if (arg == "FILE") {
            arg = (folder / "keys.wav").string();
        }
    }
    ProgramInput full;
    full.outPath = "/dev/full";
    const ProgramRun run = RunProgram(TONEHARK_PROGRAM, args, full);
    EXPECT_EQ(run.status, 2);
    // The cause as the system gives it, as for the help.
    const std::string what = args[0] == "--decode" ? "cannot write the keys to standard output"
                                                   : "cannot write to standard output";
    EXPECT_EQ(run.err, "tonehark: " + what + ": No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullOutputTest,
                         ::testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
                                           std::vector<std::string>{"--decode", "FILE"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return info.param[0] == "--help" ? "Help" : info.param[0] == "--version" ? "Version" : "Keys";
                         });

}  // namespace
}  // namespace tonehark::testing
