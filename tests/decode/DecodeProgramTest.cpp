// The decode mode of the program, run as a user runs it: recordings that the
// tests write with libsndfile from the tone generator, decoded by the built
// program, from files and from standard input.

#include "tests/decode/RunProgram.h"
#include "tests/decode/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = TONEHARK_PROGRAM;

// One block of the analysis, in seconds.
constexpr double BlockSeconds = 512.0 / 11025.0;

ProgramRun Decode(const std::vector<std::string>& args, const ProgramInput& input = {})
{
    std::vector<std::string> all{"--decode"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(Program, all, input);
}

// A key sequence written at some rate, and when each key starts.
struct Recording {
    std::string keys;
    std::vector<double> starts;  // seconds
};

// Writes the keys in random order as 100 ms tones with 100 ms pauses. With
// two channels the low tones sound on the left and the high tones on the
// right, so that only the average of the two holds whole keys.
Recording WriteKeys(const fs::path& path, int format, int rate, int channels, unsigned seed)
{
    Recording recording{ShuffledKeys(seed), {}};
    DtmfOptions options;
    options.seed = seed;
    options.sampleRate = rate;
    std::vector<std::int16_t> samples;
    if (channels == 2) {
        DtmfOptions lowOnly = options;
        lowOnly.highDbfs = -200;
        DtmfOptions highOnly = options;
        highOnly.lowDbfs = -200;
        samples = Interleave(GenerateDtmf(recording.keys, lowOnly), GenerateDtmf(recording.keys, highOnly));
    } else {
        samples = GenerateDtmf(recording.keys, options);
    }
    const long on = std::lround(options.onMs * rate / 1000);
    const long off = std::lround(options.offMs * rate / 1000);
    for (std::size_t i = 0; i < recording.keys.size(); ++i) {
        recording.starts.push_back(static_cast<double>(off + static_cast<long>(i) * (on + off)) / rate);
    }
    const std::string error = WriteSound(path, format, rate, channels, samples);
    EXPECT_EQ(error, "") << path;
    return recording;
}

struct TimedKey {
    double seconds;
    char key;
};

// The lines of --times, "seconds<TAB>key", after an optional "name: ".
std::vector<TimedKey> ParseTimes(const std::string& out, const std::string& prefix = "")
{
    std::vector<TimedKey> keys;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "line without \"" << prefix << "\": " << line;
            continue;
        }
        line = line.substr(prefix.size());
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab + 2 != line.size() || line.find('.') != tab - 3) {
            ADD_FAILURE() << "not \"seconds.hh<TAB>key\": " << line;
            continue;
        }
        keys.push_back({std::stod(line.substr(0, tab)), line[tab + 1]});
    }
    return keys;
}

// ---------------------------------------------------------------------------
// Formats

struct FormatCase {
    const char* name;
    int format;
    int rate;
    int channels;
    bool fromStandardInput;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name << (c.fromStandardInput ? " from standard input" : "");
}

class DecodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormatTest, DecodesItsKeysExactlyWithTheirTimes)
{
    const FormatCase& c = GetParam();
    if (!CanWrite(c.format, c.rate, c.channels)) {
        GTEST_SKIP() << "the installed libsndfile does not write " << c.name;
    }
    TempFolder folder;
    const fs::path file = folder / "keys.sound";
    const Recording recording = WriteKeys(file, c.format, c.rate, c.channels, 5);

    ProgramInput input;
    std::string argument = file.string();
    if (c.fromStandardInput) {
        input.bytes = ReadAll(file);
        argument = "-";
    }

    const ProgramRun plain = Decode({argument}, input);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, recording.keys + "\n");
    EXPECT_EQ(plain.err, "");

    const ProgramRun timed = Decode({"--times", argument}, input);
    EXPECT_EQ(timed.status, 0);
    EXPECT_EQ(timed.err, "");
    const std::vector<TimedKey> keys = ParseTimes(timed.out);
    ASSERT_EQ(keys.size(), recording.keys.size()) << timed.out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].key, recording.keys[i]) << "key " << i;
        // The time printed is the start of the block in which the key was
        // appended, rounded to hundredths.
        EXPECT_NEAR(keys[i].seconds, recording.starts[i], BlockSeconds + 0.005) << "key " << i << " " << keys[i].key;
    }
}

const FormatCase FormatCases[] = {
    {"Wav8kMono16bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, false},
    {"Wav44kStereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, false},
    {"Flac48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, false},
    {"OggVorbis22k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, false},
    {"Mp3At16k", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1, false},
    {"Opus48kStereo", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, false},
    {"Wav8kMono16bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, true},
    {"Wav44kStereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, true},
    {"Flac48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, true},
    {"OggVorbis22k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, true},
    {"Mp3At16k", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1, true},
    {"Opus48kStereo", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Recordings, DecodeFormatTest, ::testing::ValuesIn(FormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name) + (info.param.fromStandardInput ? "_Stdin" : "_File");
                         });

}  // namespace
}  // namespace tonehark::testing
