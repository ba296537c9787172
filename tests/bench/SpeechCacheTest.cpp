#include "bench/SpeechCorpus.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

namespace tonehark::testing {
namespace {

namespace fs = std::filesystem;
using bench::SpeechCache;
using bench::SpeechChannels;
using bench::SpeechItem;

SpeechItem Short()
{
    SpeechItem item;
    item.group = "test";
    item.voice.name = "en+m3";
    item.text = "one two three, four five";
    return item;
}

TEST(SpeechCacheTest, KeepsAnItemAsSynthesizedAndThroughEachCodec)
{
    TempFolder folder;
    const SpeechCache cache(folder / "speech");
    const SpeechItem item = Short();
    ASSERT_EQ(cache.prepare(item), "");

    const MemorySound plain = cache.load(item, 0);
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.sampleRate, 22050);
    const double seconds = static_cast<double>(plain.samples.size()) / plain.sampleRate;
    EXPECT_GT(seconds, 1.0);
    // Bytes a second of each channel's coding: 16-bit, G.711's one byte a
    // sample, GSM 06.10's 65 bytes for 320 samples.
    const double bytesPerSecond[] = {44100, 8000, 8000, 8000 * 65.0 / 320};
    for (std::size_t c = 0; c < SpeechChannels().size(); ++c) {
        const MemorySound sound = cache.load(item, c);
        ASSERT_EQ(sound.error, "") << c;
        EXPECT_EQ(sound.sampleRate, c == 0 ? 22050 : 8000) << c;
        // GSM 06.10 pads its last frames with silence.
        EXPECT_NEAR(static_cast<double>(sound.samples.size()) / sound.sampleRate, seconds, 0.1) << c;
        EXPECT_NEAR(static_cast<double>(fs::file_size(cache.file(item, c))) / seconds, bytesPerSecond[c],
                    bytesPerSecond[c] * 0.05)
            << c;
    }
}

TEST(SpeechCacheTest, MakesAnItemOnceAndNamesItByAllThatMakesIt)
{
    TempFolder folder;
    const SpeechCache cache(folder / "speech");
    const SpeechItem item = Short();
    ASSERT_EQ(cache.prepare(item), "");
    const auto made = fs::last_write_time(cache.file(item, 0));
    ASSERT_EQ(cache.prepare(item), "");
    EXPECT_EQ(fs::last_write_time(cache.file(item, 0)), made);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "speech"), fs::directory_iterator()), 4);

    SpeechItem other = item;
    other.voice.pitch = 51;
    EXPECT_NE(cache.file(other, 0), cache.file(item, 0));
    other = item;
    other.text += ".";
    EXPECT_NE(cache.file(other, 0), cache.file(item, 0));
    EXPECT_NE(cache.file(item, 1), cache.file(item, 0));
}

TEST(SpeechCacheTest, ADamagedFileIsAnErrorThatNamesIt)
{
    TempFolder folder;
    const SpeechCache cache(folder / "speech");
    const SpeechItem item = Short();
    ASSERT_EQ(cache.prepare(item), "");
    {
        std::ofstream damage(cache.file(item, 3), std::ios::binary | std::ios::trunc);
        damage << "RIFF\x10\0\0\0WAVEjunk";
    }
    const MemorySound sound = cache.load(item, 3);
    EXPECT_EQ(sound.error.rfind(cache.file(item, 3).string() + ": not a readable sound file", 0), 0u) << sound.error;
}

TEST(SpeechCacheTest, AnUnknownVoiceIsAnErrorThatNamesIt)
{
    TempFolder folder;
    const SpeechCache cache(folder / "speech");
    SpeechItem item = Short();
    item.voice.name = "xx-none";
    EXPECT_EQ(cache.prepare(item).rfind("voice xx-none: espeak-ng failed", 0), 0u) << cache.prepare(item);
}

TEST(SpeechCacheTest, TheSeedSetsCorporaShareNoItem)
{
    using Item = std::tuple<std::string, int, int, std::string>;
    const std::pair<bench::SeedSet, std::size_t> sets[] = {
        {bench::SeedSet::Tune, 160}, {bench::SeedSet::Report, 160}, {bench::SeedSet::Wide, 320}};
    std::set<Item> seen;
    std::size_t all = 0;
    for (const auto& [set, count] : sets) {
        const auto items = bench::CorpusItems(set, false);
        std::set<std::string> voices;
        for (const SpeechItem& item : items) {
            seen.insert({item.voice.name, item.voice.pitch, item.voice.speed, item.text});
            voices.insert(item.voice.name);
        }
        EXPECT_EQ(items.size(), count);
        EXPECT_EQ(voices.size(), 32u);
        all += items.size();
        // Every eighth item when quick.
        EXPECT_EQ(bench::CorpusItems(set, true).size(), count / 8);
    }
    EXPECT_EQ(seen.size(), all);
}

}  // namespace
}  // namespace tonehark::testing
