// Recordings, pipes and devices as users bring them: what arecord and sox
// write to a pipe, AU streams of unknown length, character devices, empty
// inputs, live streams in every format, a terminal that hangs up, damaged
// MP3 and AIFF headers, WAVs of compressed samples, samples without a
// header. One row per case, each with its fixture made here;
// the same bytes give the same answer (keys, message, status) whether they
// come as a file or through a pipe.

#include "tests/commandline/BroughtInputs.h"
#include "tests/commandline/DecodeRuns.h"
#include "tests/support/JsonLines.h"
#include "tests/support/MadeWithTools.h"
#include "tests/support/PrivateAlsaConfig.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

// Named apart from the other program tests, which the build compiles as one.
namespace tonehark::testing::brought {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = TONEHARK_PROGRAM;

// ---------------------------------------------------------------------------

struct Row {
    const char* name;
    std::function<void()> check;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class InputsAsBroughtTest : public ::testing::TestWithParam<Row> {};

TEST_P(InputsAsBroughtTest, GiveTheAnswerUsersExpect)
{
    GetParam().check();
}

const Row Rows[] = {
    // `arecord -f S16_LE -r 8000 | tonehark -d -` and `sox ... -t wav - |
    // tonehark -d -`: the end of the stream is its normal end.
    {"ArecordAndSoxWavOnAPipe",
     [] {
         if (Installed("arecord").empty() || Installed("sox").empty()) {
             GTEST_SKIP() << "arecord (alsa-utils) and sox are needed";
         }
         for (const std::string& bytes : {ArecordOnAPipe("wav"), SoxOnAPipe("wav")}) {
             ASSERT_GE(bytes.size(), 44u);
             EXPECT_GE(Field(bytes, 40, false), 0x7F000000u) << "no placeholder for the data's length";
             const ProgramRun run = SameFromFileAndPipe(bytes);
             EXPECT_EQ(run.status, 0) << run.err;
             EXPECT_EQ(run.out, Keys + "\n");
             EXPECT_EQ(run.err, "");
         }
     }},
    // An AU stream whose data size is unknown (0xFFFFFFFF; arecord writes
    // 0xFFFFFFFE), or larger than what follows: decoded to its end.
    {"AuOfUnknownOrTooLargeSize",
     [] {
         std::vector<std::string> streams;
         const std::string written = Written(SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000);
         ASSERT_EQ(written.compare(0, 4, ".snd"), 0);
         const std::uint32_t size = Field(written, 8, true);
         for (const std::uint32_t claimed : {2 * size, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
             streams.push_back(written);
             SetField(streams.back(), 8, claimed, true);
         }
         const bool tools = !Installed("arecord").empty() && !Installed("sox").empty();
         if (tools) {
             streams.push_back(ArecordOnAPipe("au"));
             streams.push_back(SoxOnAPipe("au"));
         }
         for (const std::string& bytes : streams) {
             ASSERT_GE(bytes.size(), 24u);
             const ProgramRun run = SameFromFileAndPipe(bytes);
             EXPECT_EQ(run.status, 0) << std::hex << Field(bytes, 8, true) << ": " << run.err;
             EXPECT_EQ(run.out, Keys + "\n");
             EXPECT_EQ(run.err, "");
         }
         if (!tools) {
             GTEST_SKIP() << "arecord (alsa-utils) and sox are needed for their own headers";
         }
     }},
    // Standard input that is a character device (a radio interface's;
    // /dev/zero shows it) is read until its end as a pipe is, in bounded
    // memory; /dev/zero has none, so a signal ends it.
    {"CharacterDeviceIsReadAsAStream",
     [] {
         BaselinePeakKilobytes();
         ProgramInput zeros;
         zeros.inPath = "/dev/zero";
         ProgramProcess raw(Program, {"--decode", "--raw", "--rate", "8000", "-"}, zeros);
         ASSERT_EQ(raw.error(), "");
         const auto deadline = std::chrono::steady_clock::now() + 30s;
         while (BytesRead(raw.pid()) < (4 << 20) && std::chrono::steady_clock::now() < deadline) {
             std::this_thread::sleep_for(10ms);
         }
         EXPECT_GE(BytesRead(raw.pid()), 4 << 20);
         raw.signal(SIGTERM);
         const ProgramRun run = raw.finish(10s);
         EXPECT_EQ(run.status, 143);
         EXPECT_EQ(run.out, "\n");
         EXPECT_EQ(run.err, "");
         EXPECT_LT(run.peakKilobytes, BaselinePeakKilobytes() + 12 * 1024);

         // Not taken for a sound file: the same answer as zeros on a pipe.
         const ProgramRun device = Decode({"-"}, zeros);
         const ProgramRun pipe = Decode({"-"}, StandardInput(std::string(1 << 16, '\0')));
         EXPECT_EQ(device.status, 2);
         EXPECT_EQ(device.err, "tonehark: (standard input): Format not recognised: samples without a header are read "
                               "with --raw --rate HZ\n");
         EXPECT_EQ(device.err, pipe.err);
     }},
    // `tonehark -d - < /dev/null`: says that standard input held nothing.
    {"DevNullSaysStandardInputIsEmpty",
     [] {
         ProgramInput null;
         null.inPath = "/dev/null";
         for (const std::vector<std::string>& args :
              {std::vector<std::string>{"-"}, std::vector<std::string>{"--raw", "--rate", "8000", "-"}}) {
             const ProgramRun run = Decode(args, null);
             EXPECT_EQ(run.status, 2);
             EXPECT_EQ(run.out, "(failed)\n");
             // Said once: the cause names the input.
             EXPECT_EQ(run.err, "tonehark: Standard input is empty\n");
         }
     }},
    // A stream in any format is decoded as it arrives: with all of its
    // bytes written and the pipe still open, every key is out, though only
    // 0.3 s of sound follows the last one.
    {"EveryFormatIsDecodedAsItArrives",
     [] {
         const std::pair<int, int> formats[] = {
             {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000},         {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050},
             {SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},            {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000},
             {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000},           {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000},
         };
         for (const auto& [format, rate] : formats) {
             if (!CanWrite(format, rate, 1)) {
                 continue;
             }
             ProgramProcess program(Program, {"--decode", "--json", "-"});
             ASSERT_EQ(program.error(), "");
             ASSERT_TRUE(program.write(Written(format, rate)));
             EXPECT_TRUE(program.readUntil([](const ProgramRun& run) { return KeyObjects(run.out).size() == Keys.size(); },
                                           20s))
                 << std::hex << format << " before the pipe was closed: " << program.run().out;
             program.closeInput();
             const ProgramRun run = program.finish(20s);
             EXPECT_EQ(run.status, 0) << std::hex << format << ": " << run.err;
             EXPECT_EQ(KeyObjects(run.out).size(), Keys.size()) << std::hex << format;
         }
     }},
    // SIGHUP (the terminal closed, an SSH session dropped) ends --listen as
    // SIGTERM does: the key still sounding is written with its end, and the
    // status is 0. (For -d -, LiveStreamTest's signals hold SIGHUP too:
    // status 129.) The input is ALSA's file plugin, played at the real-time
    // rate: "147", and then a "*" held for three seconds.
    {"HangUpEndsListenWithTheKeyStillSoundingWritten",
     [] {
         PrivateAlsaConfig alsa;
         ASSERT_FALSE(alsa.dir().empty());
         DtmfOptions options;
         options.sampleRate = 11025;
         std::vector<std::int16_t> sound = GenerateDtmf("147", options);
         const auto [low, high] = KeyFrequencies('*');
         const std::vector<std::int16_t> held = GenerateChord({low, high}, -12, 3000, 3, 11025);
         sound.insert(sound.end(), held.begin(), held.end());
         const std::string infile = alsa.dir() + "/keys.raw";
         WriteAll(infile, SampleBytes(sound, false));
         alsa.use("pcm.!default { type file slave.pcm null file \"/dev/null\" infile \"" + infile + "\" format raw }");

         ProgramProcess listen(Program, {"--listen", "--json"});
         ASSERT_EQ(listen.error(), "");
         ASSERT_TRUE(listen.readUntil([](const ProgramRun& run) { return KeyObjects(run.out).size() == 3; }, 20s))
             << listen.run().out << listen.run().err;
         // The "*" begins 70 ms after the "7" is released, and lasts for 3 s.
         std::this_thread::sleep_for(500ms);
         listen.signal(SIGHUP);
         const ProgramRun run = listen.finish(10s);
         EXPECT_EQ(run.status, 0);
         EXPECT_EQ(run.err, "");
         const auto keys = KeyObjects(run.out);
         ASSERT_EQ(keys.size(), 4u) << run.out;
         EXPECT_EQ(keys[3]["key"].toString(), "*");
         EXPECT_GT(keys[3]["end"].toDouble(), keys[3]["start"].toDouble());
     }},
    // An MP3 with one damaged byte in its first frame's header: from a pipe
    // as from the file, the keys, or one line that says why and status 2.
    {"Mp3WithADamagedFirstHeader",
     [] {
         const int format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
         if (!CanWrite(format, 16000, 1)) {
             GTEST_SKIP() << "the installed libsndfile does not write MP3";
         }
         const std::string whole = Written(format, 16000);
         ASSERT_EQ(static_cast<unsigned char>(whole[0]), 0xFF);
         const std::pair<std::size_t, char> damages[] = {{1, '\xF2'}, {1, '\xE3'}, {2, '\x00'}, {2, '\xF8'},
                                                         {2, '\x0C'}, {3, '\x00'}, {3, '\xFF'}};
         for (const auto& [at, value] : damages) {
             std::string bytes = whole;
             bytes[at] = value;
             SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(static_cast<unsigned char>(value)));
             KeysOrOneLineWhy(SameFromFileAndPipe(bytes));
         }
     }},
    // An MP3 cut off in the middle, on a pipe: every whole frame before the
    // cut is decoded, as libsndfile decodes them from the file, and then
    // the cut is reported.
    {"Mp3CutInTheMiddle",
     [] {
         const int format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
         if (!CanWrite(format, 16000, 1)) {
             GTEST_SKIP() << "the installed libsndfile does not write MP3";
         }
         const std::string whole = Written(format, 16000);
         TempFolder folder;
         const std::string cut = whole.substr(0, whole.size() * 6 / 10);
         WriteAll(folder / "cut.mp3", cut);
         SF_INFO info{};
         SNDFILE* file = sf_open((folder / "cut.mp3").c_str(), SFM_READ, &info);
         ASSERT_NE(file, nullptr);
         std::vector<float> chunk(4096);
         sf_count_t frames = 0;
         for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 4096)) > 0;) {
             frames += got;
         }
         sf_close(file);

         const ProgramRun run = SameFromFileAndPipe(cut);
         EXPECT_EQ(run.status, 2);
         EXPECT_EQ(run.err.rfind("tonehark: (standard input): Truncated or corrupt data: it ends after " +
                                     std::to_string(frames) + " of ",
                                 0),
                   0u)
             << run.err;
         // The keys before the cut, on the line marked as failed.
         const std::string mark = " (failed)\n";
         ASSERT_GT(run.out.size(), mark.size());
         ASSERT_EQ(run.out.substr(run.out.size() - mark.size()), mark);
         EXPECT_EQ(Keys.rfind(run.out.substr(0, run.out.size() - mark.size()), 0), 0u) << run.out;
     }},
    // An empty stream (a producer that died at once) is not "no keys": the
    // same message and status however it arrives, as the empty file's.
    {"EmptyRawStream",
     [] {
         TempFolder folder;
         WriteAll(folder / "e.raw", "");
         ProgramInput redirected;
         redirected.inPath = (folder / "e.raw").string();
         const std::vector<std::string> raw{"--raw", "--rate", "8000"};
         const auto with = [&](const std::string& input) {
             std::vector<std::string> args = raw;
             args.push_back(input);
             return args;
         };
         for (const ProgramRun& run : {Decode(with("-"), StandardInput("")), Decode(with("-"), redirected),
                                       Decode({"-"}, StandardInput(""))}) {
             EXPECT_EQ(run.status, 2);
             EXPECT_EQ(run.out, "(failed)\n");
             EXPECT_EQ(run.err, "tonehark: Standard input is empty\n");
         }
         const ProgramRun named = Decode(with((folder / "e.raw").string()));
         EXPECT_EQ(named.status, 2);
         EXPECT_EQ(named.err, "tonehark: " + (folder / "e.raw").string() + ": File is empty\n");
     }},
    // A damaged AIFF header gets the same answer from a pipe as from the
    // file: chunk sizes beyond the end, a frame count too large, no
    // channels.
    {"DamagedAiffHeader",
     [] {
         const std::string whole = Written(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000);
         const std::size_t comm = whole.find("COMM");
         const std::size_t ssnd = whole.find("SSND");
         ASSERT_NE(comm, std::string::npos);
         ASSERT_NE(ssnd, std::string::npos);
         const std::pair<std::size_t, std::uint32_t> damages[] = {
             {4, 0},  // the FORM's size
             {comm + 4, 0xFF00001A},  // COMM's size
             {comm + 10, 0xFFFFFFF0},  // frames
             {ssnd + 4, 0x7FFFFFFF},  // SSND's size
             {comm + 8, 0x00000000},  // no channels, and no frames
         };
         for (const auto& [at, value] : damages) {
             std::string bytes = whole;
             SetField(bytes, at, value, true);
             SCOPED_TRACE("field at " + std::to_string(at));
             const ProgramRun run = SameFromFileAndPipe(bytes);
             EXPECT_TRUE(run.status == 0 || (run.status == 2 && std::count(run.err.begin(), run.err.end(), '\n') == 1))
                 << run.status << " " << run.err;
         }
     }},
};

// Status 2, one line that says why, and the keys before the fault.
void KeysBeforeAndOneLineWhy(const ProgramRun& run)
{
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // (The line of a recording that failed ends with " (failed)".)
    std::string keys = run.out.substr(0, run.out.find('\n'));
    keys = keys.substr(0, keys.find("(failed)"));
    while (!keys.empty() && keys.back() == ' ') keys.pop_back();
    EXPECT_EQ(Keys.rfind(keys, 0), 0u) << run.out;
}

const Row MoreRows[] = {
    // WAVs of compressed samples as call recorders, sox and ffmpeg write
    // them (GSM 6.10, IMA and MS ADPCM, and G.726, which only FFmpeg reads),
    // and in every encoding that libsndfile writes in a WAV: whole, they
    // decode to their keys with no message, from a file as from a pipe; cut
    // in their data, they say so, counting the data's bytes.
    {"CompressedWavsDecodeWholeAndCutOnesSaySo",
     [] {
         if (Installed("sox").empty() || Installed("ffmpeg").empty()) {
             GTEST_SKIP() << "sox and ffmpeg are needed";
         }
         struct Wav {
             std::string name;
             std::string bytes;
         };
         std::vector<Wav> wavs;
         TempFolder folder;
         int subtypes = 0;
         sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof subtypes);
         for (int i = 0; i < subtypes; ++i) {
             SF_FORMAT_INFO subtype{};
             subtype.format = i;
             sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype);
             // (Some it takes for a WAV only to refuse when writing.)
             if (WriteSound(folder / "sub.wav", SF_FORMAT_WAV | subtype.format, 8000, 1, KeySamples(8000)).empty()) {
                 wavs.push_back({std::string("libsndfile ") + subtype.name, ReadAll(folder / "sub.wav")});
             }
         }
         WriteAll(folder / "keys.wav", Written(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000));
         for (const char* encoding : {"gsm-full-rate", "ima-adpcm", "ms-adpcm"}) {
             wavs.push_back({std::string("sox ") + encoding, MadeWithSox(folder / "keys.wav", {"-e", encoding}, "wav")});
         }
         for (const char* codec : {"libgsm_ms", "adpcm_ima_wav", "adpcm_ms", "g726"}) {
             wavs.push_back({std::string("ffmpeg ") + codec,
                             MadeWithFfmpeg({"-i", (folder / "keys.wav").string(), "-c:a", codec}, "wav")});
         }
         ASSERT_GE(wavs.size(), 15u);
         for (const Wav& wav : wavs) {
             SCOPED_TRACE(wav.name);
             const ProgramRun whole = SameFromFileAndPipe(wav.bytes);
             EXPECT_EQ(whole.status, 0) << whole.err;
             EXPECT_EQ(whole.out, Keys + "\n");
             EXPECT_EQ(whole.err, "");
             const ProgramRun cut = SameFromFileAndPipe(wav.bytes.substr(0, wav.bytes.size() * 6 / 10));
             KeysBeforeAndOneLineWhy(cut);
             EXPECT_EQ(cut.err.rfind("tonehark: (standard input): Truncated: the data ends after ", 0), 0u) << cut.err;
         }
     }},
    // `sox x.wav -t raw - | tonehark -d -`: samples without a header are
    // not guessed at; the line says how to read them.
    {"HeaderlessSamplesSayHowToReadThem",
     [] {
         if (Installed("sox").empty()) {
             GTEST_SKIP() << "sox is needed";
         }
         TempFolder folder;
         WriteAll(folder / "keys.wav", Written(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000));
         const std::string raw = MadeWithSox(folder / "keys.wav", {"-t", "raw"}, "raw");
         ASSERT_FALSE(raw.empty());
         const ProgramRun run = SameFromFileAndPipe(raw);
         EXPECT_EQ(run.status, 2);
         EXPECT_EQ(run.out, "(failed)\n");
         EXPECT_EQ(run.err, "tonehark: (standard input): Format not recognised: samples without a header are read with "
                            "--raw --rate HZ\n");
         const ProgramRun told = SameFromFileAndPipe(raw, {"--raw", "--rate", "8000"});
         EXPECT_EQ(told.status, 0) << told.err;
         EXPECT_EQ(told.out, Keys + "\n");
     }},
};

INSTANTIATE_TEST_SUITE_P(More, InputsAsBroughtTest, ::testing::ValuesIn(MoreRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Rows, InputsAsBroughtTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing::brought
