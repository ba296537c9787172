/*
 * Tests WriteSound, which encodes float samples in a given libsndfile format into a byte string,
 * and ReadSound, which decodes bytes into a MemorySound with samples, sampleRate and error. Put
 * and CraftedWav build 16-bit PCM WAV bytes by hand, so a header can claim a data size that
 * differs from the samples actually present. The tests cover an exact round trip, clipping, mixing
 * channels down to one, and the error text for unreadable input or an unwritable format.
 */
#include "tones/MemorySound.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>

namespace tonehark::testing {
namespace {

// Appends the low `size` bytes of value, least significant first, in WAV byte order; Put(b,
// 0x1234, 2) appends 0x34 and then 0x12.
void Put(std::string& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// A 16-bit PCM WAV file whose header claims `claimedBytes` of sample data,
// followed by the samples really given.
std::string CraftedWav(int channels, std::uint32_t claimedBytes, const std::vector<std::int16_t>& samples)
{
    std::string bytes = "RIFF";
    // The RIFF size counts everything after that field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data chunk header make 36, plus the data.
    Put(bytes, claimedBytes + 36, 4);
    bytes += "WAVEfmt ";
    Put(bytes, 16, 4);
    Put(bytes, 1, 2);  // PCM
    Put(bytes, static_cast<std::uint32_t>(channels), 2);
    Put(bytes, 8000, 4);
    // The byte rate is the rate times 2 bytes times the channel count; for two channels that is
    // 32000.
    Put(bytes, 8000u * 2 * static_cast<std::uint32_t>(channels), 4);
    Put(bytes, 2u * static_cast<std::uint32_t>(channels), 2);
    Put(bytes, 16, 2);
    bytes += "data";
    // The claimed size is written as given, whatever samples.size() * 2 really is.
    Put(bytes, claimedBytes, 4);
    for (std::int16_t s : samples) {
        // The cast to uint16 keeps the two's-complement bits, so -200 is written as 0xff38.
        Put(bytes, static_cast<std::uint16_t>(s), 2);
    }
    return bytes;
}

TEST(MemorySoundTest, SixteenBitSamplesComeBackExactly)
{
    std::vector<float> samples;
    // Every value is a whole multiple of 1/32768 and so lies exactly on the 16-bit grid, which
    // makes exact float equality after the round trip a fair demand.
    for (int s = -32768; s < 32768; s += 97) {
        samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    std::string error;
    const std::string bytes = WriteSound(samples, 11025, SF_FORMAT_WAV | SF_FORMAT_PCM_16, error);
    ASSERT_EQ(error, "");
    const MemorySound sound = ReadSound(bytes);
    EXPECT_EQ(sound.error, "");
    EXPECT_EQ(sound.sampleRate, 11025);
    EXPECT_EQ(sound.samples, samples);
}

TEST(MemorySoundTest, ClipsSamplesBeyondFullScale)
{
    std::string error;
    const std::string bytes = WriteSound({1.5f, -2.0f, 0.25f}, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, error);
    ASSERT_EQ(error, "");
    const MemorySound sound = ReadSound(bytes);
    ASSERT_EQ(sound.samples.size(), 3u);
    // 1.5 clips to 32767 and reads back as 32767/32768; -2.0 clips to -32768 and reads back as
    // exactly -1.0.
    EXPECT_EQ(sound.samples[0], 32767 / 32768.0f);
    EXPECT_EQ(sound.samples[1], -1.0f);
    EXPECT_EQ(sound.samples[2], 0.25f);
}

TEST(MemorySoundTest, ReadsOnlyTheSamplesReallyThereWhateverTheHeaderClaims)
{
    // As a synthesizer writing to a pipe leaves it: a data size of nearly 2 GiB.
    const MemorySound sound = ReadSound(CraftedWav(1, 0x7ffff000, {100, -200, 300}));
    // Only 6 bytes follow a header that claims 0x7ffff000, and ReadSound returns just those three
    // samples.
    EXPECT_EQ(sound.sampleRate, 8000);
    EXPECT_EQ(sound.samples, (std::vector<float>{100 / 32768.0f, -200 / 32768.0f, 300 / 32768.0f}));
}

TEST(MemorySoundTest, AveragesChannels)
{
    // 8 data bytes over two channels make two frames: (1000, 3000) averages to 2000 and (-400, 0)
    // to -200.
    const MemorySound sound = ReadSound(CraftedWav(2, 8, {1000, 3000, -400, 0}));
    EXPECT_EQ(sound.error, "");
    EXPECT_EQ(sound.samples, (std::vector<float>{2000 / 32768.0f, -200 / 32768.0f}));
}

TEST(MemorySoundTest, RejectsBytesThatAreNoSoundFile)
{
    const MemorySound garbage = ReadSound("this is no sound file, just text that is long enough to look at");
    // rfind(prefix, 0) == 0 holds only when error starts with the prefix; the rest of the message
    // is left open.
    EXPECT_EQ(garbage.error.rfind("not a readable sound file: ", 0), 0u) << garbage.error;
    EXPECT_TRUE(garbage.samples.empty());

    // Empty input must also give an error, though its wording is not fixed here.
    const MemorySound empty = ReadSound("");
    EXPECT_NE(empty.error, "");
}

TEST(MemorySoundTest, SaysWhenAFormatCannotBeWritten)
{
    std::string error;
    // GSM 06.10 holds one channel at a time; a rate of 0 is refused.
    const std::string bytes = WriteSound({0.1f}, 0, SF_FORMAT_WAV | SF_FORMAT_GSM610, error);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error.rfind("cannot encode: ", 0), 0u) << error;
}

}  // namespace
}  // namespace tonehark::testing
