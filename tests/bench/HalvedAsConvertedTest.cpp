// Recordings at 22,050 and 44,100 Hz are halved to the analysis's rate, not
// converted by libsoxr as other rates are: the keys must come out as the
// conversion gives them, on the detection benchmark's own sounds brought to
// those rates, and their times within one sample at 11,025 Hz (0.09 ms;
// the program tells times to the millisecond).

#include "bench/DecodeRun.h"
#include "bench/DetectionConditions.h"
#include "bench/InterferenceConditions.h"
#include "recordings/BlockDecoder.h"
#include "recordings/FileDecoder.h"
#include "recordings/RateConverter.h"
#include "tests/bench/RowName.h"
#include "tests/support/SoundFiles.h"
#include "tones/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tonehark::testing {
namespace {

// The keys as libsoxr's conversion to 11,025 Hz gives them.
std::vector<DecodedKey> Converted(const std::vector<float>& samples, double rate)
{
    RateConverter converter(rate, CaptureRate);
    BlockDecoder blocks;
    const auto sink = [&](const float* s, std::size_t n) { blocks.push(s, n); };
    const auto chunk = static_cast<std::size_t>(ChunkFrames);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        converter.convert(samples.data() + at, std::min(chunk, samples.size() - at), sink);
    }
    converter.finish(sink);
    blocks.finish();
    return blocks.keys();
}

// The trial's sound brought to 22,050 and 44,100 Hz gives the same keys
// halved as converted, each time within one sample.
void ExpectHalvedAsConverted(const bench::Trial& trial, const std::string& what)
{
    for (const double rate : {22050.0, 44100.0}) {
        const std::vector<float> samples = Resample(trial.samples, trial.rate, rate);
        const std::vector<DecodedKey> halved = bench::DecodeSamples(samples, rate);
        const std::vector<DecodedKey> converted = Converted(samples, rate);
        ASSERT_EQ(bench::KeyString(halved), bench::KeyString(converted)) << what << " at " << rate << " Hz";
        std::int64_t furthest = 0;
        for (std::size_t i = 0; i < halved.size(); ++i) {
            furthest = std::max(furthest, std::abs(halved[i].start - converted[i].start));
            furthest = std::max(furthest, std::abs(halved[i].end.value_or(-1) - converted[i].end.value_or(-1)));
        }
        EXPECT_LE(furthest, 1) << what << " at " << rate << " Hz";
    }
}

std::vector<bench::Condition> UnspokenRows()
{
    const bench::SpeechCache unused(std::filesystem::temp_directory_path() / "tonehark-unused-speech");
    std::vector<bench::Condition> rows;
    for (bench::Condition& c : bench::Conditions(unused, {})) {
        if (c.speech == bench::SpeechUse::None) rows.push_back(std::move(c));
    }
    bench::AddInterferenceConditions(rows);
    return rows;
}

class HalvedAsConvertedTest : public ::testing::TestWithParam<bench::Condition> {};

TEST_P(HalvedAsConvertedTest, SameKeysAndTimes)
{
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const bench::Trial trial = GetParam().make(seed, 0.37);
        const std::string what = "seed " + std::to_string(seed) + " from " + std::to_string(std::lround(trial.rate));
        ExpectHalvedAsConverted(trial, what + " Hz");
    }
}

// Keys under speech, where the tones' edges are the hardest to place.
TEST(HalvedAsConverted, KeysUnderSpeech)
{
    TempFolder folder;
    const bench::SpeechCache cache(folder / "speech");
    const std::vector<bench::SpeechItem> corpus = bench::CorpusItems(bench::SeedSet::Report, false);
    const unsigned seeds[] = {1002, 1005};
    for (const unsigned seed : seeds) {
        ASSERT_EQ(cache.prepare(corpus.at(seed * 37 % corpus.size())), "");
    }
    for (const bench::Condition& row : bench::Conditions(cache, corpus)) {
        if (!row.name.starts_with("speech under the keys")) continue;
        for (const unsigned seed : seeds) {
            ExpectHalvedAsConverted(row.make(seed, 0.37), row.name + ", seed " + std::to_string(seed));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HalvedAsConvertedTest, ::testing::ValuesIn(UnspokenRows()), RowName);

}  // namespace
}  // namespace tonehark::testing
