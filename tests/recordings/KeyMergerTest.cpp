#include "recordings/ChannelDecoder.h"
#include "recordings/KeyMerger.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

// What the merger hands on, one line per call.
class Told : public KeyListener {
public:
    void keyAppended(char key, std::int64_t at) override { lines.push_back("+" + std::string(1, key) + "@" + std::to_string(at)); }
    void keyAppendedOn(char key, std::int64_t at, int channel) override
    {
        lines.push_back("+" + std::string(1, key) + "@" + std::to_string(at) + " ch" + std::to_string(channel));
    }
    void keyReleased(char key, std::int64_t at) override { lines.push_back("-" + std::string(1, key) + "@" + std::to_string(at)); }
    void pressRejected(const RejectedPress& press) override
    {
        lines.push_back("?" + std::string(1, press.key) + "@" + std::to_string(press.start) + "-" +
                        std::to_string(press.end) + " ch" + std::to_string(press.channel));
        rejected.push_back({press.start, press.end});
    }

    std::vector<std::string> lines;
    std::vector<std::pair<std::int64_t, std::int64_t>> rejected;
};

struct Heard {
    int channel;  // 0 or 1
    char key;
    std::int64_t start;
    std::int64_t end;
    int flush;  // the flush before which the channel tells it
};

struct MergeCase {
    const char* name;
    std::vector<Heard> heard;
    std::vector<std::string> told;
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyMergerTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(KeyMergerTest, HandsOnOneStreamOfKeys)
{
    Told told;
    KeyMerger merger(told, 2);
    int flush = 0;
    for (std::size_t i = 0; i <= GetParam().heard.size(); ++i) {
        if (i == GetParam().heard.size() || GetParam().heard[i].flush != flush) {
            merger.flush();
            if (i == GetParam().heard.size()) break;
            flush = GetParam().heard[i].flush;
        }
        const Heard& h = GetParam().heard[i];
        // A channel tells a key as it is judged: its start and its end
        // together.
        merger.channel(h.channel).keyAppended(h.key, h.start);
        merger.channel(h.channel).keyReleased(h.key, h.end);
    }
    EXPECT_EQ(told.lines, GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyMergerTest,
    ::testing::Values(
        MergeCase{"OneChannel", {{1, '5', 100, 200, 0}, {1, '6', 300, 400, 0}},
                  {"+5@100 ch2", "-5@200", "+6@300 ch2", "-6@400"}},
        // Told by channel 1 first, heard first on channel 2: in the order of the times.
        MergeCase{"InTheOrderOfTheTimes", {{0, '1', 500, 600, 0}, {1, '2', 100, 200, 0}},
                  {"+2@100 ch2", "-2@200", "+1@500 ch1", "-1@600"}},
        MergeCase{"OverlappingOnBothChannelsIsOneKey", {{0, '5', 100, 300, 0}, {1, '5', 120, 280, 0}},
                  {"+5@100 ch1", "-5@300"}},
        MergeCase{"TheLastChannelToLetGoEndsIt", {{0, '5', 100, 250, 0}, {1, '5', 120, 300, 0}},
                  {"+5@100 ch1", "-5@300"}},
        // The shorter press on channel 1 is judged, and told, a flush before
        // the one it overlaps: it still joins it.
        MergeCase{"ALateOverlappingKeyJoins", {{0, '5', 100, 300, 0}, {1, '5', 90, 280, 1}},
                  {"+5@100 ch1", "-5@300"}},
        MergeCase{"OneAfterTheOtherAreTwoKeys", {{0, '5', 100, 200, 0}, {1, '5', 400, 500, 1}},
                  {"+5@100 ch1", "-5@200", "+5@400 ch2", "-5@500"}},
        MergeCase{"DifferentKeysAtOnceAreBoth", {{0, '1', 100, 200, 0}, {1, '9', 100, 200, 0}},
                  {"+1@100 ch1", "+9@100 ch2", "-1@200", "-9@200"}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

struct RateCase {
    int input;
    RatePlan plan;
};

// A press that nearly made a key (both tones of one key for 15 ms or more,
// judged no key) is handed on from the channel that heard it, with its
// tones' times at 11,025 Hz whatever the rate analysed: a tone of 22 ms is
// one (too short for a key), one of 8 ms is not, a key is a key.
TEST(NearMissTest, IsToldWithItsChannelAndTimes)
{
    for (const int rate : {8000, 11025, 44100}) {
        SCOPED_TRACE(rate);
        const auto [low, high] = KeyFrequencies('5');
        std::vector<std::int16_t> sound(static_cast<std::size_t>(rate / 5), 0);
        const auto add = [&](double ms) {
            const std::vector<std::int16_t> tone = GenerateChord({low, high}, -12, ms, 1, rate);
            sound.insert(sound.end(), tone.begin(), tone.end());
            sound.resize(sound.size() + static_cast<std::size_t>(rate / 4), 0);
        };
        add(22);
        add(8);
        add(100);
        std::vector<float> samples;
        for (const std::int16_t s : sound) samples.push_back(static_cast<float>(s) / 32768);

        Told told;
        KeyMerger merger(told, 2);
        ChannelDecoder silent(rate, &merger.channel(0));
        ChannelDecoder heard(rate, &merger.channel(1));
        const std::vector<float> quiet(samples.size(), 0.0f);
        silent.push(quiet.data(), quiet.size());
        heard.push(samples.data(), samples.size());
        silent.finish();
        heard.finish();
        merger.flush();

        ASSERT_EQ(told.lines.size(), 3u) << ::testing::PrintToString(told.lines);
        EXPECT_EQ(told.lines[0].substr(0, 2), "?5");
        EXPECT_EQ(told.lines[0].substr(told.lines[0].size() - 4), " ch2");
        EXPECT_EQ(told.lines[1].substr(0, 2), "+5");
        EXPECT_EQ(told.lines[2].substr(0, 2), "-5");
        // Where the 22 ms tone lay, within a few milliseconds.
        const double start = static_cast<double>(told.rejected[0].first) / CaptureRate;
        const double end = static_cast<double>(told.rejected[0].second) / CaptureRate;
        EXPECT_NEAR(start, 0.2, 0.006);
        EXPECT_NEAR(end, 0.222, 0.006);
    }
}

// Every recording is analysed at the capture's rate: halved to it where it
// is that rate times a power of two, converted where not.
TEST(PlanRate, HalvesWhereItCanAndConvertsTheRest)
{
    const RateCase cases[] = {
        {11025, {11025, 0, false}}, {22050, {11025, 1, false}},  {44100, {11025, 2, false}},
        {88200, {11025, 3, false}}, {176400, {11025, 4, false}}, {8000, {11025, 0, true}},
        {16000, {11025, 0, true}},  {48000, {11025, 0, true}},   {33075, {11025, 0, true}},
        {1000, {11025, 0, true}},
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(PlanRate(c.input), c.plan) << c.input;
    }
}

}  // namespace
}  // namespace tonehark::testing
