// Recordings in the containers and codecs that only FFmpeg reads, made here
// as users' tools make them (Debian's ffmpeg and sox, and the VisualOn
// AMR-WB encoder): voicemail in M4A, 3GP and AMR, WebM and Matroska, WMA,
// ADTS, and the sound of videos. One row per container and codec, each
// tried whole, cut and damaged, from a file and through a pipe; a video
// with several streams of sound; memory that follows what was read.

#include "tests/commandline/BroughtInputs.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/MadeWithTools.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::containers {
namespace {

namespace fs = std::filesystem;
using brought::Keys;
using brought::SameFromFileAndPipe;

// A video's pictures: small, so that the sound is most of the file.
const std::vector<std::string> Pictures{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10"};

// The keys at `rate` as a WAV in a folder of the test's own.
class KeysWav {
public:
    explicit KeysWav(int rate = 16000, const std::string& keys = Keys)
    {
        EXPECT_EQ(WriteSound(path(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
                             KeysAndSilence(keys, rate, 0.3)),
                  "");
    }
    fs::path path() const { return Folder / "keys.wav"; }
    std::string arg() const { return path().string(); }

private:
    TempFolder Folder;
};

// The bytes of a file in `extension` that ffmpeg makes of the keys with
// `args` (its output options; Pictures before them for a video).
std::string Ffmpeg(std::vector<std::string> args, const std::string& extension, bool video = false)
{
    const KeysWav wav;
    std::vector<std::string> all = video ? Pictures : std::vector<std::string>{};
    all.insert(all.end(), {"-i", wav.arg()});
    if (video) {
        all.push_back("-shortest");
    }
    all.insert(all.end(), args.begin(), args.end());
    return MadeWithFfmpeg(all, extension);
}

// AMR-NB at 12.2 kbit/s as sox writes it (comfort noise between the keys).
std::string AmrNarrowband()
{
    const KeysWav wav(8000);
    return MadeWithSox(wav.path(), {"-C", "7", "-t", "amr-nb"}, "amr");
}

std::string AmrWidebandOfKeys()
{
    return AmrWideband(KeysAndSilence(Keys, 16000, 0.3));
}

// An AMR file's frames in a 3GP, as ffmpeg copies them.
std::string Remuxed(const std::string& bytes, const std::string& extension, std::vector<std::string> args)
{
    TempFolder folder;
    WriteAll(folder / "in.amr", bytes);
    std::vector<std::string> all{"-i", (folder / "in.amr").string(), "-c", "copy"};
    all.insert(all.end(), args.begin(), args.end());
    return MadeWithFfmpeg(all, extension);
}

// How a file of the row is damaged.
enum class Damage {
    Zeros,     // 10 % of its bytes set to zero three quarters in, as a lost stretch of a disk
    AmrFrame,  // a frame in the middle of its AMR frames given a type that no frame has
};

struct Row {
    const char* name;
    std::function<std::string()> make;
    Damage damage = Damage::Zeros;
    // An MP4 written without going back: its index behind its samples.
    bool indexBehind = false;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

std::string Damaged(const std::string& whole, Damage damage)
{
    std::string bytes = whole;
    if (damage == Damage::Zeros) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 75 / 100),
                  bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 85 / 100), '\0');
        return bytes;
    }
    // The frames of an AMR file, or of a 3GP's `mdat` box (one frame a
    // sample, as ffmpeg writes them), each with its type in its first byte.
    const bool file = bytes.rfind("#!AMR", 0) == 0;
    const bool wide = file ? bytes.rfind("#!AMR-WB\n", 0) == 0 : bytes.find("sawb") != std::string::npos;
    const std::string header = wide ? "#!AMR-WB\n" : "#!AMR\n";
    const std::size_t begin = file ? header.size() : bytes.find("mdat") + 4;
    const std::size_t at = AmrFrameAt(header + bytes.substr(begin), 50);
    EXPECT_GT(at, 0u) << "fewer than 50 frames";
    // Narrowband types 12-14 and wideband types 10-13 are for later use.
    bytes[begin + at - header.size()] = static_cast<char>(12 << 3);
    return bytes;
}

// Status 2, one line that says why, and the keys before the fault; with
// `resumed`, where the container lets the reading go on behind the fault,
// some of those behind it too, none that was not sent.
void KeysBeforeAndOneLineWhy(const ProgramRun& run, const std::string& name = "(standard input)", bool resumed = false)
{
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("tonehark: " + name + ": ", 0), 0u) << run.err;
    // (The line of a recording that failed ends with " (failed)".)
    std::string keys = run.out.substr(0, run.out.find('\n'));
    keys = keys.substr(0, keys.find("(failed)"));
    while (!keys.empty() && keys.back() == ' ') keys.pop_back();
    if (!resumed) {
        EXPECT_EQ(Keys.rfind(keys, 0), 0u) << "not the keys before the fault: " << run.out;
        return;
    }
    // The first key lies well before the damage.
    EXPECT_EQ(keys.substr(0, 1), Keys.substr(0, 1)) << run.out;
    std::size_t at = 0;
    for (const char key : keys) {
        at = Keys.find(key, at);
        ASSERT_NE(at, std::string::npos) << "a key that was not sent, or out of its order: " << run.out;
        ++at;
    }
}

class ContainerTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (InstalledProgram("ffmpeg").empty() || InstalledProgram("sox").empty()) {
            GTEST_SKIP() << "ffmpeg and sox are needed to make the recordings";
        }
    }
};

TEST_P(ContainerTest, DecodesWholeAndSaysWhereItIsCutOrDamaged)
{
    const Row& row = GetParam();
    const std::string whole = row.make();
    ASSERT_GT(whole.size(), 1000u);
    const std::string cut = whole.substr(0, whole.size() * 6 / 10);
    const std::string damaged = Damaged(whole, row.damage);

    if (!row.indexBehind) {
        const ProgramRun run = SameFromFileAndPipe(whole);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Keys + "\n");
        EXPECT_EQ(run.err, "");
        SCOPED_TRACE("cut");
        KeysBeforeAndOneLineWhy(SameFromFileAndPipe(cut));
        SCOPED_TRACE("damaged");
        KeysBeforeAndOneLineWhy(SameFromFileAndPipe(damaged), "(standard input)", true);
        return;
    }
    // As a file it is read where its index says; through a pipe it cannot
    // be, and the line says what to do.
    TempFolder folder;
    WriteAll(folder / "whole", whole);
    WriteAll(folder / "cut", cut);
    const ProgramRun file = Decode({(folder / "whole").string()});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, Keys + "\n");
    const ProgramRun pipe = Decode({"-"}, StandardInput(whole));
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.out, "(failed)\n");
    EXPECT_EQ(pipe.err, "tonehark: (standard input): Its index lies behind its samples (an MP4 written without going "
                        "back), where a pipe cannot go back for it: decode it as a file, or move the index to the "
                        "front (ffmpeg -i IN -c copy -movflags +faststart OUT)\n");
    // Cut, it has lost its index.
    const ProgramRun cutFile = Decode({(folder / "cut").string()});
    KeysBeforeAndOneLineWhy(cutFile, (folder / "cut").string());
    EXPECT_NE(cutFile.err.find("moov atom not found"), std::string::npos) << cutFile.err;
}

const Row Rows[] = {
    {"M4aAac", [] { return Ffmpeg({"-c:a", "aac", "-b:a", "48k", "-movflags", "+faststart"}, "m4a"); }},
    {"M4aAacIndexBehindItsSamples", [] { return Ffmpeg({"-c:a", "aac", "-b:a", "48k"}, "m4a"); }, Damage::Zeros, true},
    {"AdtsAac", [] { return Ffmpeg({"-c:a", "aac", "-b:a", "48k"}, "aac"); }},
    {"ThreeGpAac", [] { return Ffmpeg({"-c:a", "aac", "-b:a", "32k", "-movflags", "+faststart"}, "3gp"); }},
    {"AmrNb", AmrNarrowband, Damage::AmrFrame},
    {"AmrWb", AmrWidebandOfKeys, Damage::AmrFrame},
    {"ThreeGpAmrNb", [] { return Remuxed(AmrNarrowband(), "3gp", {"-movflags", "+faststart"}); }, Damage::AmrFrame},
    {"ThreeGpAmrWb", [] { return Remuxed(AmrWidebandOfKeys(), "3gp", {"-movflags", "+faststart"}); }, Damage::AmrFrame},
    {"WebmOpus", [] { return Ffmpeg({"-c:a", "libopus", "-b:a", "32k"}, "webm"); }},
    {"MatroskaVorbis", [] { return Ffmpeg({"-c:a", "libvorbis", "-q:a", "3"}, "mka"); }},
    {"Wma", [] { return Ffmpeg({"-c:a", "wmav2", "-b:a", "32k"}, "wma"); }},
    {"Mp4VideoH264Aac",
     [] { return Ffmpeg({"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"}, "mp4", true); }},
    {"MatroskaVideoOpus", [] { return Ffmpeg({"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus"}, "mkv", true); }},
    {"MovVideoAlac", [] { return Ffmpeg({"-c:v", "mpeg4", "-c:a", "alac", "-movflags", "+faststart"}, "mov", true); }},
    {"AviVideoMp3", [] { return Ffmpeg({"-c:v", "mpeg4", "-c:a", "libmp3lame", "-b:a", "64k"}, "avi", true); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, ContainerTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// A header that claims more than the file holds (an MP4's table of 2^31
// samples, its index larger than the file, an ASF packet of 2 GB, a
// Matroska block of 2^56 bytes): one line, and no more memory than the
// whole file takes, from a file as from a pipe.
struct Hostile {
    const char* name;
    std::function<std::string()> make;  // the whole file
    std::string field;                  // where the claim is made ...
    std::size_t offset;                 // ... this far behind it
    std::string claim;                  // the bytes that make it
};

class HostileHeaderTest : public ContainerTest {};

TEST_F(HostileHeaderTest, ClaimsAreRefusedInBoundedMemory)
{
    // The ASF File Properties object, by its GUID.
    const std::string fileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const Hostile cases[] = {
        {"Mp4SampleTable", [] { return Ffmpeg({"-c:a", "aac", "-movflags", "+faststart"}, "m4a"); }, "stsz", 12,
         std::string("\x7F\xFF\xFF\xFF", 4)},
        {"Mp4ChunkTable", [] { return Ffmpeg({"-c:a", "aac", "-movflags", "+faststart"}, "m4a"); }, "stco", 8,
         std::string("\x3F\xFF\xFF\xFF", 4)},
        {"AsfPacketSize", [] { return Ffmpeg({"-c:a", "wmav2"}, "wma"); }, fileProperties, 92,
         std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8)},
        {"MatroskaBlockSize", [] { return Ffmpeg({"-c:a", "libvorbis"}, "mka"); }, "\x1F\x43\xB6\x75", 0,
         std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8)},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = c.make();
        std::string bytes = whole;
        std::size_t at = bytes.find(c.field);
        ASSERT_NE(at, std::string::npos);
        if (c.offset == 0) {
            // Matroska: the size of the cluster's first block.
            at = bytes.find('\xA3', at) + 1;
        } else {
            at += c.offset;
        }
        bytes.replace(at, c.claim.size(), c.claim);
        TempFolder folder;
        WriteAll(folder / "whole", whole);
        const long baseline = Decode({(folder / "whole").string()}).peakKilobytes;
        const ProgramRun run = SameFromFileAndPipe(bytes);
        KeysBeforeAndOneLineWhy(run);
        EXPECT_LT(run.peakKilobytes, baseline + 8 * 1024) << baseline << " kB for the whole file";
    }
}

class VideoStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (InstalledProgram("ffmpeg").empty()) {
            GTEST_SKIP() << "ffmpeg is needed to make the recordings";
        }
    }
};

// A video with two streams of sound (as a film in two languages, or a
// call's two parties apart): the default one is decoded, --stream picks
// another, and a stream that is not there, or not sound, is one line that
// lists the streams.
TEST_F(VideoStreamsTest, StreamPicksTheSoundAndAWrongOneListsThem)
{
    const KeysWav first(16000, "147*");
    const KeysWav second(16000, "2580");
    std::vector<std::string> args = Pictures;
    args.insert(args.end(), {"-i", first.arg(), "-i", second.arg(), "-map", "0:v", "-map", "1:a", "-map", "2:a",
                             "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
    const std::string video = MadeWithFfmpeg(args, "mkv");
    ASSERT_FALSE(video.empty());

    EXPECT_EQ(SameFromFileAndPipe(video).out, "147*\n");
    EXPECT_EQ(SameFromFileAndPipe(video, {"--stream", "1"}).out, "147*\n");
    const ProgramRun other = SameFromFileAndPipe(video, {"--stream", "2"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "2580\n");

    const std::string streams = "its streams: 0: video (h264), 1: sound (aac, 16000 Hz, 1 channel), "
                                "2: sound (aac, 16000 Hz, 1 channel)\n";
    const ProgramRun missing = SameFromFileAndPipe(video, {"--stream", "3"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tonehark: (standard input): It has no stream 3; " + streams);
    const ProgramRun picture = SameFromFileAndPipe(video, {"--stream", "0"});
    EXPECT_EQ(picture.status, 2);
    EXPECT_EQ(picture.err, "tonehark: (standard input): Stream 0 is not sound; " + streams);

    // A recording that is one stream of sound has stream 0 only.
    const std::string wav = ReadAll(first.path());
    EXPECT_EQ(SameFromFileAndPipe(wav, {"--stream", "0"}).out, "147*\n");
    const ProgramRun none = SameFromFileAndPipe(wav, {"--stream", "1"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "tonehark: (standard input): It has no stream 1: it is one stream of sound, stream 0\n");
}

// A long video from a pipe is decoded in the memory that a short one
// takes: what is kept follows what was read, not the length of the whole.
TEST_F(VideoStreamsTest, MemoryStaysFlatForALongVideoFromAPipe)
{
    // CD-quality samples beside small pictures: 11 MB a minute.
    const auto peak = [](double minutes) {
        TempFolder folder;
        const KeysWav keys;
        std::vector<std::string> args = Pictures;
        args.insert(args.end(), {"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.01", "-i", keys.arg(), "-filter_complex",
                                 "[2:a]aresample=48000[k];[k][1:a]concat=n=2:v=0:a=1[a]", "-map", "0:v", "-map", "[a]",
                                 "-t", std::to_string(minutes * 60), "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                 "pcm_s16le", "-ac", "2"});
        EXPECT_TRUE(FfmpegWrites(args, folder / "video.mkv"));
        ProgramInput input = StandardInputFrom(folder / "video.mkv");
        // Under AddressSanitizer, what it holds back of the memory freed (a
        // packet's, a frame's) to catch its use is not the program's.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        input.env = {"ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=0"};
        const ProgramRun run = Decode({"-"}, input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Keys + "\n");
        return run.peakKilobytes;
    };
    const long shortPeak = peak(0.1);
    const long longPeak = peak(3);
    EXPECT_LT(longPeak, shortPeak + 8 * 1024) << shortPeak << " kB for 6 s, " << longPeak << " kB for 3 minutes";
}

}  // namespace
}  // namespace tonehark::testing::containers
