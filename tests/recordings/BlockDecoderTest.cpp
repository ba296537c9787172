#include "recordings/BlockDecoder.h"

#include "analysis/KeyWindows.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tonehark::testing {
namespace {

std::vector<float> AsFloats(const std::vector<std::int16_t>& samples)
{
    std::vector<float> out;
    for (std::int16_t s : samples) {
        out.push_back(static_cast<float>(s) / 32768.0f);
    }
    return out;
}

TEST(BlockDecoderTest, RoundsToTheNearest16BitValueTiesToEvenAndClips)
{
    struct Case {
        float value;
        std::int16_t sample;
    };
    const float step = 1.0f / 32768.0f;
    const Case cases[] = {
        {0.0f, 0},
        {0.5f * step, 0},
        {1.5f * step, 2},
        {2.5f * step, 2},
        {-0.5f * step, 0},
        {-1.5f * step, -2},
        {1000.4f * step, 1000},
        {-1000.6f * step, -1001},
        {32766.5f * step, 32766},
        {1.0f, 32767},
        {-1.0f, -32768},
        {3.0f, 32767},
        {-3.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlockDecoder::ToSample(c.value), c.sample) << c.value * 32768.0f;
    }
    // Every 16-bit sample comes back as itself.
    for (int s = -32768; s <= 32767; ++s) {
        ASSERT_EQ(BlockDecoder::ToSample(static_cast<float>(s) / 32768.0f), s);
    }
}

TEST(BlockDecoderTest, EverySampleIsAnalysedAndAToneToTheEndEndsThere)
{
    DtmfOptions options;
    options.offMs = 0;
    options.onMs = 200;
    const std::vector<float> tone = AsFloats(GenerateDtmf("7", options));
    // Two blocks and a half of the tone, in pieces that end inside blocks.
    const std::size_t length = 2 * BlockSamples + BlockSamples / 2;
    BlockDecoder decoder;
    decoder.push(tone.data(), BlockSamples - 1);
    decoder.push(tone.data() + BlockSamples - 1, length - (BlockSamples - 1));
    EXPECT_TRUE(decoder.keys().empty()) << "judged before the press has ended";
    // The recording ends: the key, sounding from the first sample, ends
    // with its last sample.
    decoder.finish();
    EXPECT_EQ(decoder.samples(), static_cast<std::int64_t>(length));
    ASSERT_EQ(decoder.keys().size(), 1u);
    const DecodedKey& key = decoder.keys()[0];
    EXPECT_EQ(key.key, '7');
    EXPECT_EQ(key.start, 0);
    EXPECT_EQ(key.end, static_cast<std::int64_t>(length));
    EXPECT_TRUE(key.measures.has_value());
}

// The keys of contiguous blocks from the first sample, as the capture loop's
// analysis finds them, each with the times at which it was heard.
std::vector<DecodedKey> Reference(const std::vector<std::int16_t>& signal)
{
    struct Times : KeyListener {
        void keyAppended(char key, std::int64_t at) override { keys.push_back({key, at, std::nullopt}); }
        void keyReleased(char key, std::int64_t at) override
        {
            for (DecodedKey& k : keys) {
                if (k.key == key && !k.end) k.end = at;
            }
        }
        // With what was measured of the key: the same however the samples come.
        void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
        {
            for (DecodedKey& k : keys) {
                if (k.key == key && !k.end) {
                    k.end = at;
                    k.measures = measures;
                }
            }
        }
        std::vector<DecodedKey> keys;
    } times;
    KeyWindows windows;
    StringText text;
    SampleBlock InData{};
    for (std::size_t at = 0; at + BlockSamples <= signal.size(); at += BlockSamples) {
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), BlockSamples, InData.begin());
        windows.analyse(InData, text, &times);
    }
    EXPECT_EQ(text.value.substr(1).size(), times.keys.size());
    return times.keys;
}

TEST(BlockDecoderTest, FindsTheKeysOfContiguousBlocksHoweverTheSamplesArrive)
{
    DtmfOptions options;
    options.onMs = 70;
    options.offMs = 60;
    options.noiseDbfs = -30;
    const std::vector<std::int16_t> signal = GenerateDtmf(ShuffledKeys(4) + ShuffledKeys(5), options);
    const std::vector<float> samples = AsFloats(signal);
    const std::vector<DecodedKey> expected = Reference(signal);
    ASSERT_GE(expected.size(), 20u);

    std::mt19937 rng(9);
    for (const std::size_t most : {std::size_t{1}, std::size_t{100}, std::size_t{511}, std::size_t{4096}, samples.size()}) {
        BlockDecoder decoder;
        std::size_t at = 0;
        while (at < samples.size()) {
            const std::size_t n = std::min<std::size_t>(samples.size() - at, 1 + rng() % most);
            decoder.push(samples.data() + at, n);
            at += n;
        }
        EXPECT_EQ(decoder.keys(), expected) << "chunks of up to " << most;
    }
}

// A key is heard from about where it starts until about where it stops:
// within half a window of each.
TEST(BlockDecoderTest, AKeysTimesAreWhereItSounded)
{
    DtmfOptions options;
    options.onMs = 120;
    options.offMs = 80;
    options.noiseDbfs = -50;
    const std::string keys = ShuffledKeys(3);
    const std::vector<float> samples = AsFloats(GenerateDtmf(keys, options));
    BlockDecoder decoder;
    decoder.push(samples.data(), samples.size());
    decoder.finish();
    ASSERT_EQ(decoder.keys().size(), keys.size());
    const double on = options.onMs / 1000;
    const double off = options.offMs / 1000;
    const double slack = 256.0 / 11025.0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DecodedKey& key = decoder.keys()[i];
        const double start = off + static_cast<double>(i) * (on + off);
        EXPECT_EQ(key.key, keys[i]);
        EXPECT_NEAR(key.seconds(), start, slack) << "key " << i;
        ASSERT_TRUE(key.endSeconds()) << "key " << i;
        EXPECT_NEAR(*key.endSeconds(), start + on, slack) << "key " << i;
    }
}

}  // namespace
}  // namespace tonehark::testing
