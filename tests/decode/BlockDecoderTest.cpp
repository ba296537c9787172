/*
 * Tests BlockDecoder, which takes float samples in chunks of any size, turns them into 16-bit
 * samples with ToSample, and finds keys once per whole block of BlockSamples. Reference runs the
 * FFT and key detector directly on contiguous blocks of the 16-bit signal. The chunking test
 * checks that the decoder's keys and block count match Reference however the samples are split.
 * Each key carries the index of the block in which it was found, and seconds() turns that index
 * into the block's start time.
 */
#include "decode/BlockDecoder.h"

#include "analysis/AudioFFT.h"
#include "analysis/KeyDetector.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tonehark::testing {
namespace {

// Scales by 1/32768, so -32768 becomes exactly -1.0f and 16384 becomes 0.5f; ToSample maps these
// values back exactly.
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
    // Each value is a multiple of step, so value*32768 is the sample before rounding. Halves go to
    // the even neighbour: 0.5 gives 0 and 2.5 gives 2. -1000.6 rounds to -1001, 1.0 (32768) clips
    // to 32767, and NaN is expected to give -32768.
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
        // Printing the scaled value shows the pre-rounding sample when a case fails.
        EXPECT_EQ(BlockDecoder::ToSample(c.value), c.sample) << c.value * 32768.0f;
    }
    // Every 16-bit sample comes back as itself.
    for (int s = -32768; s <= 32767; ++s) {
        // ASSERT stops the 65,536-value sweep at the first mismatch instead of reporting every
        // one.
        ASSERT_EQ(BlockDecoder::ToSample(static_cast<float>(s) / 32768.0f), s);
    }
}

TEST(BlockDecoderTest, APartBlockIsNotAnalysed)
{
    DtmfOptions options;
    // With no leading pause the tone starts at sample 0, so the first block holds the key and it
    // is stamped with block 0.
    options.offMs = 0;
    options.onMs = 200;
    const std::vector<float> tone = AsFloats(GenerateDtmf("7", options));
    BlockDecoder decoder;
    // One sample short of a block: nothing is analysed until the second push completes it.
    decoder.push(tone.data(), BlockSamples - 1);
    EXPECT_EQ(decoder.blocks(), 0);
    EXPECT_TRUE(decoder.keys().empty());
    decoder.push(tone.data() + BlockSamples - 1, 1);
    EXPECT_EQ(decoder.blocks(), 1);
    ASSERT_EQ(decoder.keys().size(), 1u);
    EXPECT_EQ(decoder.keys()[0], (DecodedKey{'7', 0}));
}

// The keys of contiguous blocks from the first sample, as the capture loop's
// analysis finds them, each with the block in which it was appended.
std::vector<DecodedKey> Reference(const std::vector<std::int16_t>& signal)
{
    AudioFFT fft;
    fft.BuildReverseTable();
    KeyDetector detector;
    StringText text;
    SampleBlock InData{};
    Spectrum OutData{};
    std::vector<DecodedKey> keys;
    std::int64_t block = 0;
    // Only whole blocks are analysed and a shorter tail is dropped, which is why the decoder is
    // expected to count samples.size() / BlockSamples blocks.
    for (std::size_t at = 0; at + BlockSamples <= signal.size(); at += BlockSamples, ++block) {
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), BlockSamples, InData.begin());
        // Keys added in this block are the characters beyond the text's earlier length; each is
        // tagged with the current block index.
        const std::size_t before = text.value.size();
        fft.RunFft(InData, OutData);
        detector.DetectKeys(OutData, fft.imagOut(), text);
        for (std::size_t i = before; i < text.value.size(); ++i) {
            keys.push_back({text.value[i], block});
        }
    }
    return keys;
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

    // A fixed seed makes chunk sizes repeatable. Each pass draws sizes from 1 to most, and most =
    // samples.size() allows the whole signal in one push.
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
        EXPECT_EQ(decoder.blocks(), static_cast<std::int64_t>(samples.size() / BlockSamples));
    }
}

TEST(BlockDecoderTest, AKeysTimeIsTheStartOfItsBlock)
{
    EXPECT_DOUBLE_EQ((DecodedKey{'1', 0}.seconds()), 0.0);
    // seconds() is block * 512 / 11025, so block 1 starts about 0.0464 s in.
    EXPECT_DOUBLE_EQ((DecodedKey{'1', 1}.seconds()), 512.0 / 11025.0);
    EXPECT_DOUBLE_EQ((DecodedKey{'1', 77520}.seconds()), 77520.0 * 512.0 / 11025.0);
}

}  // namespace
}  // namespace tonehark::testing
