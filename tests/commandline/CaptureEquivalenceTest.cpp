// A recording at the capture rate decoded by the program gives the same keys
// as the same samples captured block by block by the capture loop, mistakes
// included: the decode mode runs the very analysis of the window, and goes
// on to the recording's last sample.

#include "capture/CaptureLoop.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/ScriptedWaveIn.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

// The decoded text of the samples captured by the loop, a block at a time.
std::string Capture(const std::vector<std::int16_t>& sound)
{
    ScriptedWaveIn api;
    api.devices = {{"Mic", WAVE_FORMAT_1M16}};
    ListDeviceBox box;
    box.addEntry("Mic", 0);
    box.select(0);
    MemorySurface surface;
    StringText text;
    RecordedMessages messages;
    for (std::size_t at = 0; at + BlockSamples <= sound.size(); at += BlockSamples) {
        api.blocks.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                sound.begin() + static_cast<std::ptrdiff_t>(at + BlockSamples));
    }
    const std::size_t blocks = api.blocks.size();
    std::size_t turns = 0;
    CaptureLoop loop(api, {box, surface, text, messages, [&] {
                               if (++turns == blocks) {
                                   loop.CloseDevice();
                                   loop.requestEnd();
                               }
                           }});
    PrepareForCapture(loop);
    loop.Start_Click();
    EXPECT_EQ(turns, blocks);
    return text.value;
}

struct Hard {
    const char* name;
    DtmfOptions options;
};

void PrintTo(const Hard& h, std::ostream* os)
{
    *os << h.name;
}

class CaptureEquivalenceTest : public ::testing::TestWithParam<Hard> {};

TEST_P(CaptureEquivalenceTest, TheProgramDecodesWhatTheCaptureLoopDecodes)
{
    TempFolder folder;
    std::string captured;
    std::string decoded;
    std::string sent;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        DtmfOptions options = GetParam().options;
        options.seed = seed;
        const std::string keys = ShuffledKeys(seed) + ShuffledKeys(seed + 10);
        std::vector<std::int16_t> sound = GenerateDtmf(keys, options);
        // A part block at the end, with 36 ms of a key in it: the capture
        // never finishes that block, the decode mode analyses every sample.
        const std::vector<std::int16_t> tail = GenerateDtmf("5", DtmfOptions{});
        sound.resize(sound.size() / BlockSamples * BlockSamples);
        sound.insert(sound.end(), tail.begin() + 1000, tail.begin() + 1400);

        const auto file = folder / ("seed" + std::to_string(seed) + ".wav");
        ASSERT_EQ(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, sound), "");
        const ProgramRun run = RunProgram(TONEHARK_PROGRAM, {"--decode", file.string()});
        ASSERT_EQ(run.err, "");
        captured += Capture(sound) + "5|";
        decoded += " " + run.out.substr(0, run.out.size() - 1) + "|";
        sent += " " + keys + "|";
    }
    EXPECT_EQ(decoded, captured);
    // The sounds are hard enough that the analysis does not just hear what
    // was sent, so the two agree on mistakes as well.
    if (GetParam().options.noiseDbfs > -100) {
        EXPECT_NE(captured, sent);
    }
    EXPECT_GE(captured.size(), 3 * 16u) << "too few keys heard to compare";
}

DtmfOptions With(void (*change)(DtmfOptions&))
{
    DtmfOptions options;
    change(options);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, CaptureEquivalenceTest,
    ::testing::Values(Hard{"Clean", DtmfOptions{}},
                      // The shortest tones, in noise louder than they are, off tune.
                      Hard{"ShortNoisyAndOffTune", With([](DtmfOptions& o) {
                               o.onMs = o.offMs = 40;
                               o.noiseDbfs = -11;
                               o.frequencyError = 0.016;
                           })},
                      Hard{"LoudAndClipped", With([](DtmfOptions& o) {
                               o.lowDbfs = o.highDbfs = 0;
                               o.noiseDbfs = -2;
                               o.onMs = o.offMs = 40;
                           })}),
    [](const ::testing::TestParamInfo<Hard>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
