#include "bench/DecodeRun.h"
#include "bench/DetectionConditions.h"
#include "bench/DetectionTable.h"
#include "recordings/FileDecoder.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tonehark::testing {
namespace {

TEST(DetectionBenchTest, EditDistanceCountsKeysInsertedDeletedAndReplaced)
{
    const std::tuple<std::string, std::string, std::size_t> cases[] = {
        {"", "", 0},
        {"123", "", 3},
        {"", "12", 2},
        {"0123456789*#ABCD", "0123456789*#ABCD", 0},
        {"5555500000", "555550", 4},
        {"0123456789*#ABCD", "01234567789#ABCD", 2},  // one doubled, one lost
        {"1234", "1324", 2},
        {"147", "1447", 1},
        {"kitten", "sitting", 3},
    };
    for (const auto& [sent, decoded, distance] : cases) {
        EXPECT_EQ(bench::EditDistance(sent, decoded), distance) << sent << " / " << decoded;
        EXPECT_EQ(bench::EditDistance(decoded, sent), distance) << decoded << " / " << sent;
    }
}

// The benchmark runs its sounds through the analysis as the decode mode runs
// a 16-bit recording of them: the same keys in the same blocks.
TEST(DetectionBenchTest, DecodesAsTheDecodeModeDecodesARecording)
{
    TempFolder folder;
    for (double rate : {8000.0, 11025.0, 44100.0}) {
        DtmfOptions options;
        options.sampleRate = rate;
        options.onMs = 45;
        options.offMs = 35;
        options.noiseDbfs = -40;
        options.seed = 7;
        const std::vector<std::int16_t> sound = GenerateDtmf("0123456789*#ABCD0123", options);
        std::vector<float> samples(sound.size());
        for (std::size_t i = 0; i < sound.size(); ++i) {
            samples[i] = static_cast<float>(sound[i]) / 32768.0f;
        }
        const auto path = folder / ("keys-" + std::to_string(static_cast<int>(rate)) + ".wav");
        ASSERT_EQ(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, static_cast<int>(rate), 1, sound), "");
        const FileDecoding recording = DecodeFile(path.string());
        ASSERT_EQ(recording.error, "");
        const std::vector<DecodedKey> keys = bench::DecodeSamples(samples, rate);
        EXPECT_FALSE(keys.empty()) << rate;
        // The recording's one channel is numbered; the benchmark's sound is
        // just a channel.
        std::vector<DecodedKey> decoded = recording.keys;
        for (DecodedKey& key : decoded) {
            EXPECT_EQ(key.channel, 1);
            key.channel = 0;
        }
        EXPECT_EQ(keys, decoded) << rate;
    }
}

TEST(DetectionBenchTest, RandomKeysRepeatKeysAndFollowTheSeed)
{
    const std::string keys = bench::RandomKeys(3, 400);
    EXPECT_EQ(keys.size(), 400u);
    EXPECT_EQ(std::set<char>(keys.begin(), keys.end()).size(), 16u);
    EXPECT_EQ(keys.find_first_not_of("0123456789*#ABCD"), std::string::npos);
    bool repeated = false;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        repeated = repeated || keys[i] == keys[i - 1];
    }
    EXPECT_TRUE(repeated);
    EXPECT_EQ(bench::RandomKeys(3, 400), keys);
    EXPECT_NE(bench::RandomKeys(4, 400), keys);
}

TEST(DetectionBenchTest, TheLeadMovesTheKeysAndNothingElse)
{
    DtmfOptions options;
    options.onMs = 40;
    options.offMs = 40;
    options.onSpreadMs = 10;
    options.levelSpreadDb = 3;
    const std::vector<std::int16_t> plain = GenerateDtmf("159D", options);
    options.leadSamples = 300;
    const std::vector<std::int16_t> led = GenerateDtmf("159D", options);
    ASSERT_EQ(led.size(), plain.size() + 300);
    EXPECT_TRUE(std::all_of(led.begin(), led.begin() + 300, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), led.begin() + 300));

    // With noise, offset and hum the lead carries them too.
    options.noiseDbfs = -40;
    options.dcOffset = 0.01;
    const std::vector<std::int16_t> noisy = GenerateDtmf("159D", options);
    double sum = 0;
    for (std::size_t i = 0; i < 300; ++i) {
        sum += noisy[i];
    }
    EXPECT_NEAR(sum / 300, 0.01 * 32767, 100);
}

// The keys as the generator tells them sent lie where their tones are in
// the samples, with the levels and frequencies asked for, and each key
// decoded is held against the one sent that its tones overlap.
TEST(DetectionBenchTest, TheKeysSentAreToldAsTheyLieAndTheMeasuresHeldAgainstThem)
{
    DtmfOptions options;
    options.sampleRate = 8000;
    options.onMs = 50;
    options.onSpreadMs = 30;
    options.offMs = 60;
    options.levelSpreadDb = 4;
    options.lowDbfs = -14;
    options.highDbfs = -11;
    options.frequencyError = 0.012;
    std::vector<SentKey> sent;
    const std::vector<std::int16_t> sound = GenerateDtmf("4D4", options, &sent);
    ASSERT_EQ(sent.size(), 3u);
    for (const SentKey& key : sent) {
        const auto first = static_cast<std::size_t>(std::lround(key.start * 8000));
        const auto after = static_cast<std::size_t>(std::lround(key.end * 8000));
        EXPECT_EQ(sound[first - 1], 0);
        EXPECT_EQ(sound[after], 0);
        EXPECT_TRUE(std::any_of(sound.begin() + first, sound.begin() + first + 3, [](std::int16_t s) { return s != 0; }));
        EXPECT_GE(key.end - key.start, 0.0499);
        EXPECT_LE(key.end - key.start, 0.0801);
        EXPECT_NEAR(key.highDbfs - key.lowDbfs, 3, 1e-9);
        EXPECT_LE(std::abs(key.lowDbfs + 14), 4.0);
    }
    EXPECT_NEAR(sent[0].lowHz, 770 * 1.012, 1e-9);
    EXPECT_NEAR(sent[1].highHz, 1633 * 1.012, 1e-9);

    // Measured: the second '4' 1 Hz and 0.3 dB off, its end 2 ms late; the
    // 'D' not measured (it is left out); a '7' that was never sent.
    const auto decoded = [&](char key, const SentKey& at, double hzOff, double dbOff, double endOffMs) {
        KeyMeasures m;
        m.lowHz = at.lowHz + hzOff;
        m.highHz = at.highHz;
        m.lowDbfs = at.lowDbfs;
        m.highDbfs = at.highDbfs + dbOff;
        return DecodedKey{key, std::llround(at.start * CaptureRate),
                          std::llround((at.end + endOffMs / 1000) * CaptureRate), 0, m};
    };
    std::vector<DecodedKey> keys{decoded('4', sent[0], 0, 0, 0), decoded('D', sent[1], 0, 0, 0),
                                 decoded('4', sent[2], 1, 0.3, 2), decoded('7', sent[2], 0, 0, 0)};
    keys[1].measures.reset();
    const std::vector<bench::KeyError> errors = bench::MeasureErrors(sent, keys);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NEAR(errors[0].hz, 0, 1e-9);
    EXPECT_LT(errors[0].edgeMs, 0.1);  // within a sample at 11,025 Hz
    EXPECT_NEAR(errors[1].hz, 1, 1e-9);
    EXPECT_NEAR(errors[1].db, 0.3, 1e-9);
    EXPECT_NEAR(errors[1].twist, 0.3, 1e-9);
    EXPECT_NEAR(errors[1].edgeMs, 2, 0.1);
}

}  // namespace
}  // namespace tonehark::testing
