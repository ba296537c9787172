// --redact as users run it, on recordings that hold keys and a press that
// nearly made one: one table of recordings (every PCM format, FLAC, raw
// samples, and two lossy ones). The copy decodes to no key and no near
// miss, by this program and by multimon-ng's DTMF demodulator; every
// sample outside the stretches silenced is the one it was, in the same
// format with its metadata; the input is untouched; standard input and
// output give the copy that files give. Refusals and failures leave no
// output behind, not even a temporary file.

#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/MadeWithTools.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::redact {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = TONEHARK_PROGRAM;
const std::string Keys = "147*";
const std::string Title = "Call of Monday, line 3";

// The keys, each 100 ms after 100 ms of silence, then a press of "5" of
// 22 ms (too short for a key, long enough to be heard as one), then 300 ms
// of silence.
std::vector<std::int16_t> Sound(int rate)
{
    std::vector<std::int16_t> samples = KeysAndSilence(Keys, rate, 0.2);
    const auto [low, high] = KeyFrequencies('5');
    const std::vector<std::int16_t> nearMiss = GenerateChord({low, high}, -12, 22, 4, rate);
    samples.insert(samples.end(), nearMiss.begin(), nearMiss.end());
    samples.resize(samples.size() + static_cast<std::size_t>(rate * 3 / 10), 0);
    return samples;
}

ProgramRun Tonehark(const std::vector<std::string>& args, const ProgramInput& input = {})
{
    return RunProgram(Program, args, input);
}

// A recording written by libsndfile in `format`, titled.
std::string Written(const fs::path& path, int format, int rate, int channels = 1)
{
    std::vector<std::int16_t> samples = Sound(rate);
    if (channels == 2) {
        // The keys on the left, the other party's line noise on the right.
        samples = Interleave(samples, GenerateNoise(static_cast<double>(samples.size()) / rate, -40, 2));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return sf_strerror(nullptr);
    }
    sf_set_string(file, SF_STR_TITLE, Title.c_str());
    // As floats, at full scale 1.0, as other writers write them.
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    std::vector<short> frames(samples.begin(), samples.end());
    sf_writef_short(file, frames.data(), static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels)));
    sf_close(file);
    return {};
}

struct Row {
    const char* name;
    const char* extension;
    // Makes the recording at the path.
    std::function<void(const fs::path&)> make;
    bool pcm = true;                 // every other sample stays the same
    std::vector<std::string> raw{};  // the options that read it without a header
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

std::function<void(const fs::path&)> Sndfile(int format, int rate, int channels = 1)
{
    return [=](const fs::path& path) { ASSERT_EQ(Written(path, format, rate, channels), ""); };
}

std::function<void(const fs::path&)> Ffmpeg(std::vector<std::string> codec)
{
    return [=](const fs::path& path) {
        const fs::path wav = path.parent_path() / "source.wav";
        ASSERT_EQ(Written(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000), "");
        std::vector<std::string> args{"-i", wav.string()};
        args.insert(args.end(), codec.begin(), codec.end());
        ASSERT_TRUE(FfmpegWrites(args, path));
        fs::remove(wav);
    };
}

// The frames of a recording as libsndfile reads them, and its format.
struct Frames {
    SF_INFO info{};
    std::vector<int> samples;
    std::string title;
};

Frames Read(const fs::path& path, const std::vector<std::string>& raw)
{
    Frames frames;
    if (!raw.empty()) {
        frames.info = {0, 8000, 1, SF_FORMAT_RAW | SF_FORMAT_PCM_16, 0, 0};
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &frames.info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return frames;
    }
    const char* title = sf_get_string(file, SF_STR_TITLE);
    frames.title = title != nullptr ? title : "";
    frames.samples.resize(static_cast<std::size_t>(frames.info.frames * frames.info.channels));
    EXPECT_EQ(sf_readf_int(file, frames.samples.data(), frames.info.frames), frames.info.frames);
    sf_close(file);
    return frames;
}

// What multimon-ng's DTMF demodulator hears in the recording (ffmpeg
// decodes it to what multimon-ng reads: 22,050 Hz, mono, 16 bits).
std::string Multimon(const fs::path& path, const std::vector<std::string>& raw)
{
    std::string command = "ffmpeg -nostdin -v error ";
    if (!raw.empty()) {
        command += "-f s16le -ar 8000 -ac 1 ";
    }
    command += "-i '" + path.string() + "' -ar 22050 -ac 1 -f s16le - | multimon-ng -q -a DTMF -t raw -";
    const ProgramRun run = RunProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// A codec's name, rate, channels and bit rate, as ffprobe tells them.
std::string Probe(const fs::path& path)
{
    const ProgramRun run = RunProgram("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                                          "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                                                          "csv=p=0", path.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

class RedactTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"ffmpeg", "multimon-ng", "sox"}) {
            if (InstalledProgram(tool).empty()) {
                GTEST_SKIP() << tool << " is needed";
            }
        }
    }

    std::vector<std::string> args(std::vector<std::string> more) const
    {
        std::vector<std::string> all = GetParam().raw;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
};

TEST_P(RedactTest, TheCopyHoldsNoKeyAndNothingElseChanged)
{
    const Row& row = GetParam();
    TempFolder folder;
    const fs::path in = folder / (std::string("call.") + row.extension);
    const fs::path out = folder / (std::string("clean.") + row.extension);
    row.make(in);
    const std::string before = ReadAll(in);
    ASSERT_FALSE(before.empty());
    ASSERT_GE(Multimon(in, row.raw).size(), Keys.size() * 6) << "multimon-ng hears no keys in the input";

    std::vector<std::string> redact = args({"--redact", in.string(), "-o", out.string(), "--json"});
    const ProgramRun run = Tonehark(redact);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadAll(in), before) << "the input was changed";

    // Each key and the near miss reported with the stretch silenced.
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), Keys.size() + 2) << run.out;
    std::string keys;
    std::vector<std::pair<double, double>> spans;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        keys += lines[i].contains("key") ? lines[i]["key"].toString().toStdString()
                                         : "(" + lines[i]["rejected"].toString().toStdString() + ")";
        spans.emplace_back(lines[i]["start"].toDouble(), lines[i]["end"].toDouble());
        EXPECT_EQ(lines[i]["file"].toString().toStdString(), in.string());
    }
    EXPECT_EQ(keys, Keys + "(5)");
    EXPECT_EQ(lines.back()["status"].toString(), "redacted");
    EXPECT_EQ(lines.back()["muted"].toInt(), static_cast<int>(Keys.size()) + 1);
    EXPECT_EQ(lines.back()["output"].toString().toStdString(), out.string());

    // Nothing in the copy for this program (no key, no near miss) or for
    // multimon-ng.
    const ProgramRun decoded = Tonehark(args({"--decode", out.string()}));
    EXPECT_EQ(decoded.status, 1) << decoded.out << decoded.err;
    const ProgramRun again = Tonehark(args({"--redact", out.string(), "-o", (folder / "again").string(), "--json"}));
    EXPECT_EQ(again.status, 1) << again.out << again.err;
    EXPECT_EQ(Multimon(out, row.raw), "");

    if (!row.pcm) {
        // Encoded again with the same codec, rate, channels (and, for a
        // constant bit rate, the same rate).
        EXPECT_EQ(Probe(out), Probe(in));
        return;
    }
    // Every sample outside the stretches as it was, silence within them,
    // in the same format with the same title.
    const Frames original = Read(in, row.raw);
    const Frames copy = Read(out, row.raw);
    EXPECT_EQ(copy.info.format, original.info.format);
    EXPECT_EQ(copy.info.samplerate, original.info.samplerate);
    EXPECT_EQ(copy.info.channels, original.info.channels);
    ASSERT_EQ(copy.samples.size(), original.samples.size());
    EXPECT_EQ(copy.title, original.title);
    const int rate = original.info.samplerate;
    const int channels = original.info.channels;
    // A-law has no zero: its quietest value is 8 of 32,768 (as libsndfile
    // gives it, shifted to 32 bits).
    const int quietest = (original.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_ALAW ? 8 << 16 : 0;
    // (The report gives the stretches to the millisecond: a frame within
    // one of their edges may be either.)
    const auto within = [&](std::size_t frame, double widen) {
        const double at = static_cast<double>(frame) / rate;
        return std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
            return at >= span.first - widen && at < span.second + widen;
        });
    };
    std::size_t silenced = 0;
    for (std::size_t frame = 0; frame < original.samples.size() / static_cast<std::size_t>(channels); ++frame) {
        const bool muted = within(frame, -0.001);
        const bool kept = !within(frame, 0.001);
        for (int c = 0; c < channels; ++c) {
            const std::size_t i = frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
            const std::string where = "frame " + std::to_string(frame) + ", channel " + std::to_string(c + 1);
            if (muted) {
                ASSERT_LE(std::abs(copy.samples[i]), quietest) << where;
            } else if (kept) {
                ASSERT_EQ(copy.samples[i], original.samples[i]) << where;
            } else {
                ASSERT_TRUE(copy.samples[i] == original.samples[i] || std::abs(copy.samples[i]) <= quietest) << where;
            }
        }
        silenced += muted ? 1 : 0;
    }
    // The keys and the near miss, each with 20 ms either side.
    EXPECT_NEAR(static_cast<double>(silenced) / rate, 4 * 0.14 + 0.062, 0.03);
    if (row.extension != std::string("flac")) {
        EXPECT_EQ(ReadAll(out).size(), before.size()) << "a stored recording keeps its every byte but the silenced";
    }
}

const Row Rows[] = {
    {"Wav16Bit", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000)},
    {"WavUnsigned8Bit", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000)},
    {"Wav24BitStereoKeysOnOneChannel", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2)},
    {"WavFloat", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050)},
    {"WavULaw", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000)},
    {"WavALaw", "wav", Sndfile(SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000)},
    {"Aiff", "aiff", Sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16000)},
    {"Au", "au", Sndfile(SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000)},
    {"Flac", "flac", Sndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000)},
    {"Raw", "raw", Sndfile(SF_FORMAT_RAW | SF_FORMAT_PCM_16, 8000), true, {"--raw", "--rate", "8000"}},
    {"Mp3", "mp3", Ffmpeg({"-c:a", "libmp3lame", "-b:a", "48k"}), false},
    {"OggVorbis", "ogg", Ffmpeg({"-c:a", "libvorbis", "-b:a", "48k"}), false},
};

INSTANTIATE_TEST_SUITE_P(Recordings, RedactTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// What a folder holds, by name.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RedactionTest : public ::testing::Test {
protected:
    RedactionTest()
    {
        EXPECT_EQ(Written(In, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000), "");
        Bytes = ReadAll(In);
        // Temporary files go where the test can see them.
        Input.env = {"TMPDIR=" + Spare.path().string()};
    }

    // One line that names the recording, status 2, the input as it was,
    // and nothing left behind but what was there.
    void FailsLeavingNothing(const ProgramRun& run, const std::vector<std::string>& listing, const std::string& cause)
    {
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(In), Bytes);
        EXPECT_EQ(Listing(Folder.path()), listing);
        EXPECT_TRUE(Listing(Spare.path()).empty());
    }

    TempFolder Folder;
    TempFolder Spare;
    fs::path In = Folder / "call.wav";
    std::string Bytes;
    ProgramInput Input;
};

// Never over the recording itself, by its own name, by another path to
// it, through a link, a hard link, or standard output sent to it.
TEST_F(RedactionTest, NeverWritesOverItsInput)
{
    fs::create_symlink(In, Folder / "link.wav");
    fs::create_hard_link(In, Folder / "hard.wav");
    fs::create_directory(Folder / "sub");
    const std::vector<std::string> listing = Listing(Folder.path());
    const std::string over = "The copy would be written over the recording itself";
    for (const fs::path& out : {In, Folder / "sub/../call.wav", Folder / "link.wav", Folder / "hard.wav"}) {
        SCOPED_TRACE(out.string());
        FailsLeavingNothing(Tonehark({"--redact", In.string(), "-o", out.string()}, Input), listing, over);
    }
    FailsLeavingNothing(Tonehark({"--redact", (Folder / "link.wav").string(), "-o", In.string()}, Input), listing, over);
    ProgramInput toItself = Input;
    toItself.outPath = In.string();
    FailsLeavingNothing(Tonehark({"--redact", In.string(), "-o", "-"}, toItself), listing, over);
}

// A copy that cannot be made whole leaves no output (and an output that
// was there as it was): a recording cut short, a codec that FFmpeg cannot
// encode again (AMR), a folder that is not there, a full standard output.
TEST_F(RedactionTest, AFailureLeavesNoOutput)
{
    WriteAll(Folder / "cut.wav", Bytes.substr(0, Bytes.size() * 2 / 3));
    WriteAll(Folder / "clean.wav", "what was there before");
    const std::vector<std::string> listing = Listing(Folder.path());
    FailsLeavingNothing(Tonehark({"--redact", (Folder / "cut.wav").string(), "-o", (Folder / "clean.wav").string()}, Input),
                        listing, "Truncated: the data ends after");
    EXPECT_EQ(ReadAll(Folder / "clean.wav"), "what was there before");
    FailsLeavingNothing(Tonehark({"--redact", In.string(), "-o", (Folder / "nowhere/clean.wav").string()}, Input), listing,
                        "No such file or directory");

    if (!InstalledProgram("sox").empty()) {
        WriteAll(Folder / "voicemail.amr", MadeWithSox(In, {"-C", "7", "-t", "amr-nb"}, "amr"));
        const std::vector<std::string> withAmr = Listing(Folder.path());
        FailsLeavingNothing(
            Tonehark({"--redact", (Folder / "voicemail.amr").string(), "-o", (Folder / "clean.amr").string()}, Input),
            withAmr, "FFmpeg has no encoder for its sound (amr_nb)");
    }

    ProgramInput full = Input;
    full.outPath = "/dev/full";
    FailsLeavingNothing(Tonehark({"--redact", In.string(), "-o", "-"}, full), Listing(Folder.path()),
                        "Cannot write the copy to standard output: No space left on device");
}

// In a pipeline: WAV and raw samples through standard input and output
// give the copy that the files give.
TEST_F(RedactionTest, StandardInputAndOutputGiveTheCopyFilesGive)
{
    ASSERT_EQ(Tonehark({"--redact", In.string(), "-o", (Folder / "clean.wav").string()}, Input).status, 0);
    const ProgramRun piped = Tonehark({"--redact", "-", "-o", "-"}, [&] {
        ProgramInput input = Input;
        input.bytes = Bytes;
        return input;
    }());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadAll(Folder / "clean.wav"));

    // The samples of its `data` chunk, as many as it announces.
    const std::size_t at = Bytes.find("data") + 8;
    const std::size_t data = static_cast<unsigned char>(Bytes[at - 4]) | static_cast<unsigned char>(Bytes[at - 3]) << 8 |
                             static_cast<unsigned char>(Bytes[at - 2]) << 16;
    ProgramInput samples = Input;
    samples.bytes = Bytes.substr(at, data);
    const ProgramRun rawPiped = Tonehark({"--redact", "-", "-o", "-", "--raw", "--rate", "8000"}, samples);
    EXPECT_EQ(rawPiped.status, 0) << rawPiped.err;
    EXPECT_EQ(rawPiped.out, ReadAll(Folder / "clean.wav").substr(at, data));
    EXPECT_TRUE(Listing(Spare.path()).empty());
}

// Ended by a signal while standard input still comes: no output, and the
// temporary files gone.
TEST_F(RedactionTest, ASignalLeavesNoOutput)
{
    ProgramProcess program(Program, {"--redact", "-", "-o", (Folder / "clean.wav").string()}, Input);
    ASSERT_EQ(program.error(), "");
    ASSERT_TRUE(program.write(Bytes.substr(0, Bytes.size() / 2)));
    // Standard input is being kept in a file of its own: the program has
    // started and is reading (however slowly it started).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Listing(Spare.path()).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(Listing(Spare.path()).empty()) << "standard input was not kept";
    program.signal(SIGTERM);
    const ProgramRun run = program.finish(10s);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Listing(Folder.path()), std::vector<std::string>{"call.wav"});
    EXPECT_TRUE(Listing(Spare.path()).empty());
}

}  // namespace
}  // namespace tonehark::testing::redact
