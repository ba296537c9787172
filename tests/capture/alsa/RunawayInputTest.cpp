// Inputs that deliver faster than real time, as ALSA's null and file plugins
// do, set up as the default input in a private ALSA configuration (no sound
// server): capture keeps to about the format's real-time rate without
// spinning, and reset and close come back at once.

#include "capture/alsa/AlsaWaveIn.h"
#include "tests/support/CpuTime.h"
#include "tests/support/PrivateAlsaConfig.h"
#include "tones/RawSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

constexpr WAVEFORMATEX Mono16{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
constexpr std::size_t BlockSamples = 512;

// 0.4 seconds (less than the device buffer of half a second) of a sawtooth
// 1, 2, ..., 1000, 1, ...: every sample tells its place.
std::vector<std::int16_t> Sawtooth()
{
    std::vector<std::int16_t> samples(4410);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(1 + i % 1000);
    }
    return samples;
}

struct RunawayCase {
    const char* what;
    // The lines that make the default input misbehave; may write files into
    // the configuration's directory first.
    std::function<std::string(const std::string& dir)> config;
    // What the input starts with; empty: it gives silence only.
    std::vector<std::int16_t> sound;
};

void PrintTo(const RunawayCase& c, std::ostream* out)
{
    *out << c.what;
}

std::string FilePlugin(const std::string& infile)
{
    return "pcm.!default { type file slave.pcm null file \"/dev/null\" infile \"" + infile + "\" format raw }";
}

// Opens the default input of the private configuration and reads it a block
// at a time.
class RunawayInput : public ::testing::TestWithParam<RunawayCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(alsa.dir().empty());
        alsa.use(GetParam().config(alsa.dir()));
        ASSERT_GT(api.waveInGetNumDevs(), 0u);
        WAVEINCAPSA caps{};
        ASSERT_EQ(api.waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
        ASSERT_STREQ(caps.szPname, "Default input");
        ASSERT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u);
        ASSERT_EQ(api.waveInOpen(&handle, 0, &Mono16, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        ASSERT_EQ(api.waveInStart(handle), MMSYSERR_NOERROR);
    }

    // Reads blocks for the given time; false if one did not come.
    bool readFor(std::chrono::milliseconds time)
    {
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < time) {
            header = WAVEHDR{};
            header.lpData = reinterpret_cast<char*>(block.data());
            header.dwBufferLength = sizeof block;
            api.waveInPrepareHeader(handle, &header, sizeof header);
            api.waveInAddBuffer(handle, &header, sizeof header);
            if (api.waveInWaitDone(handle, &header, 1s) != WaitResult::Done) {
                return false;
            }
            api.waveInUnprepareHeader(handle, &header, sizeof header);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        return true;
    }

    PrivateAlsaConfig alsa;
    AlsaWaveIn api;
    HWAVEIN handle = 0;
    std::array<std::int16_t, BlockSamples> block{};
    WAVEHDR header{};
    std::vector<std::int16_t> heard;
};

TEST_P(RunawayInput, IsPacedAndResetAndCloseReturnAtOnce)
{
    // What the input held at the start may come at once; after that, about
    // 22 blocks a second.
    ASSERT_TRUE(readFor(500ms));
    const std::size_t early = heard.size();
    const double cpuBefore = ProcessCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(readFor(1s));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double blocksPerSecond = static_cast<double>(heard.size() - early) / BlockSamples / seconds;
    EXPECT_GT(blocksPerSecond, 15);
    EXPECT_LT(blocksPerSecond, 30);
    // A coarse bound: the reader rests between periods instead of spinning
    // (the cost itself is measured by the benchmarks).
    EXPECT_LT(cpu, 0.5 * seconds) << "processor seconds while capturing for " << seconds << " s";

    // The input's sound comes first, whole and in order.
    const std::vector<std::int16_t>& sound = GetParam().sound;
    ASSERT_GE(heard.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), heard.begin()));
    if (sound.empty()) {
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::int16_t s) { return s == 0; }));
    }

    // Reset hands back a header still queued; neither call waits.
    api.waveInPrepareHeader(handle, &header, sizeof header);
    api.waveInAddBuffer(handle, &header, sizeof header);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(api.waveInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(LoadFlags(header) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, RunawayInput,
    ::testing::Values(RunawayCase{"NullPlugin", [](const std::string&) { return "pcm.!default { type null }"; }, {}},
                      RunawayCase{"FilePluginReadingZeros",
                                  [](const std::string&) { return FilePlugin("/dev/zero"); }, {}},
                      RunawayCase{"FilePluginReadingAFile",
                                  [](const std::string& dir) {
                                      std::ofstream out(dir + "/saw.raw", std::ios::binary);
                                      WriteRawSamples(out, Sawtooth());
                                      return FilePlugin(dir + "/saw.raw");
                                  },
                                  Sawtooth()}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tonehark::testing
