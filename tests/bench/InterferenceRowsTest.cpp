// One case of each row of the detection benchmark that real lines and
// radios bring, at each of the rates those rows are made at: the keys sent
// are the keys decoded.

#include "bench/DecodeRun.h"
#include "bench/InterferenceConditions.h"
#include "tests/bench/RowName.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

std::vector<bench::Condition> Rows()
{
    std::vector<bench::Condition> rows;
    bench::AddInterferenceConditions(rows);
    // And white noise at 8 kHz, where the same power lies nearer the tones.
    const bench::SpeechCache unused(std::filesystem::temp_directory_path() / "tonehark-unused-speech");
    for (bench::Condition& c : bench::Conditions(unused, {})) {
        if (c.name.starts_with("white noise") && c.name.ends_with("8 kHz")) {
            rows.push_back(std::move(c));
        }
    }
    return rows;
}

class InterferenceRowsTest : public ::testing::TestWithParam<bench::Condition> {};

TEST_P(InterferenceRowsTest, DecodesTheKeysSent)
{
    // Seeds 1-4 make the interference rows at 16, 44.1, 48 and 8 kHz.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const bench::Trial trial = GetParam().make(seed, 0.37);
        ASSERT_FALSE(trial.sent.empty());
        EXPECT_EQ(bench::KeyString(bench::DecodeSamples(trial.samples, trial.rate)), trial.sent)
            << "seed " << seed << " at " << trial.rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InterferenceRowsTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace tonehark::testing
