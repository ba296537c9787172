// Keys under a voice as loud as the benchmark's speech rows make it, where a
// harmonic of the voice passes a key's tone while the key sounds: a key's
// tones keep their frequencies and phases, the voice's glide, so the key is
// still decoded. The runs are the benchmark's own, one voice each.

#include "bench/DecodeRun.h"
#include "bench/DetectionConditions.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace tonehark::testing {
namespace {

struct SpeechRun {
    const char* row;
    unsigned seed;
    int offset;  // samples of a block at 11,025 Hz
};

void PrintTo(const SpeechRun& run, std::ostream* os)
{
    *os << run.row << ", seed " << run.seed << ", offset " << run.offset;
}

class SpeechUnderKeysTest : public ::testing::TestWithParam<SpeechRun> {};

TEST_P(SpeechUnderKeysTest, DecodesTheKeysSent)
{
    const SpeechRun run = GetParam();
    TempFolder folder;
    const bench::SpeechCache cache(folder / "speech");
    const std::vector<bench::SpeechItem> corpus = bench::CorpusItems(bench::SeedSet::Report, false);
    // The one voice the row takes for this seed.
    ASSERT_EQ(cache.prepare(corpus.at(run.seed * 37 % corpus.size())), "");
    for (const bench::Condition& row : bench::Conditions(cache, corpus)) {
        if (row.name != run.row) continue;
        const bench::Trial trial = row.make(run.seed, run.offset / static_cast<double>(BlockSamples));
        EXPECT_EQ(bench::KeyString(bench::DecodeSamples(trial.samples, trial.rate)), trial.sent);
        return;
    }
    FAIL() << "no row named " << run.row;
}

INSTANTIATE_TEST_SUITE_P(Runs, SpeechUnderKeysTest,
                         ::testing::Values(SpeechRun{"speech under the keys, -6 dB", 1004, 195},
                                           SpeechRun{"speech under the keys, -6 dB", 1008, 125},
                                           SpeechRun{"speech under the keys, -10 dB", 1002, 38},
                                           SpeechRun{"speech under the keys, -10 dB", 1007, 284}));

}  // namespace
}  // namespace tonehark::testing
