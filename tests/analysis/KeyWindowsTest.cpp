#include "analysis/KeyWindows.h"
#include "tests/support/StringText.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tonehark {
namespace {

struct Event {
    char key;
    bool appended;
    std::int64_t at;
    std::int64_t heardAt;  // samples analysed when it was reported
};

class KeyWindowsTest : public ::testing::Test, public KeyListener {
protected:
    void keyAppended(char key, std::int64_t at) override { events.push_back({key, true, at, windows.samples()}); }
    void keyReleased(char key, std::int64_t at) override { events.push_back({key, false, at, windows.samples()}); }

    // Analyses the whole blocks of `sound`, silence filling the last one,
    // and then the stream ends.
    void Feed(const std::vector<std::int16_t>& sound, bool end = true)
    {
        for (std::size_t at = 0; at < sound.size(); at += BlockSamples) {
            SampleBlock block{};
            for (std::size_t i = 0; i < BlockSamples && at + i < sound.size(); ++i) block[i] = sound[at + i];
            windows.analyse(block, text, this);
        }
        if (end) windows.finish(text, this);
    }

    // The tones of `key` from sample `from` to sample `to` of a sound of
    // `length` samples, silence elsewhere.
    static std::vector<std::int16_t> ToneAt(char key, std::size_t from, std::size_t to, std::size_t length)
    {
        DtmfOptions options;
        options.offMs = 0;
        options.onMs = 1000.0 * static_cast<double>(to - from) / CaptureRate;
        std::vector<std::int16_t> sound(from, 0);
        const auto tone = GenerateDtmf(std::string(1, key), options);
        sound.insert(sound.end(), tone.begin(), tone.end());
        sound.resize(length, 0);
        return sound;
    }

    std::string Appended() const
    {
        std::string keys;
        for (const Event& e : events) {
            if (e.appended) keys += e.key;
        }
        return keys;
    }

    KeyWindows windows;
    testing::StringText text;
    std::vector<Event> events;
};

// A key is reported with where its tones began and ended, within a few
// samples, wherever it falls on the blocks; it is appended at most 0.3 s
// after its tones ended.
TEST_F(KeyWindowsTest, AKeyIsReportedWhereItsTonesBeganAndEndedSoonAfterItEnded)
{
    for (std::size_t start = 700; start < 700 + 512; start += 73) {
        windows.restart();
        events.clear();
        const std::size_t end = start + 800;
        Feed(ToneAt('3', start, end, 11025), false);
        ASSERT_EQ(events.size(), 2u) << start;
        EXPECT_TRUE(events[0].appended);
        EXPECT_NEAR(static_cast<double>(events[0].at), static_cast<double>(start), 40) << start;
        EXPECT_FALSE(events[1].appended);
        EXPECT_NEAR(static_cast<double>(events[1].at), static_cast<double>(end), 40) << start;
        EXPECT_LE(events[0].heardAt, static_cast<std::int64_t>(end) + CaptureRate * 3 / 10) << start;
    }
}

// A key held for two seconds is appended while it is still held, once.
TEST_F(KeyWindowsTest, AHeldKeyIsAppendedWhileHeldAndOnce)
{
    Feed(ToneAt('#', 1000, 1000 + 2 * CaptureRate, 3 * CaptureRate));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(text.value, " #");
    EXPECT_LT(events[0].heardAt, 1000 + CaptureRate * 6 / 10);
    EXPECT_NEAR(static_cast<double>(events[1].at), 1000.0 + 2 * CaptureRate, 40);
}

// A stream that ends while a key is held ends the key there.
TEST_F(KeyWindowsTest, AKeyStillHeldEndsWhereTheStreamEnds)
{
    Feed(ToneAt('7', 2000, 20480, 20480));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at, 20480);
}

// Two presses of one key 20 ms apart are two keys, however they fall on the
// frames; an interruption of 12 ms inside a held key (a squelch, a lost
// packet) is still one press.
TEST_F(KeyWindowsTest, APauseOf20MsSplitsTwoPressesAndA12MsGapDoesNot)
{
    for (std::size_t start = 600; start < 600 + 128; start += 19) {
        for (const auto& [gapMs, keys] : {std::pair{20, "66"}, std::pair{12, "6"}}) {
            windows.restart();
            events.clear();
            text.value = " ";
            auto sound = ToneAt('6', start, start + 2500, start + 5000);
            const auto gap = static_cast<std::size_t>(gapMs * CaptureRate / 1000);
            std::fill_n(sound.begin() + static_cast<std::ptrdiff_t>(start + 1200), gap, 0);
            sound.resize(sound.size() + 4096, 0);
            Feed(sound);
            EXPECT_EQ(Appended(), keys) << gapMs << " ms at " << start;
        }
    }
}

// A loud burst of other tones over a held key spoils the frames it falls
// into, but the key's tones are still heard through it: the press goes on.
TEST_F(KeyWindowsTest, ABurstOfOtherSoundOverAHeldKeyIsNoNewPress)
{
    auto sound = ToneAt('9', 0, 8000, 12000);
    const auto burst = GenerateChord({500, 2100}, -4, 60, 3);
    for (std::size_t n = 0; n < burst.size(); ++n) {
        sound[3000 + n] = static_cast<std::int16_t>(std::clamp(sound[3000 + n] + burst[n], -32768, 32767));
    }
    Feed(sound);
    EXPECT_EQ(text.value, " 9");
}

// A restart begins a new stream: times count from its first sample again.
TEST_F(KeyWindowsTest, ARestartCountsFromTheNewStreamsFirstSample)
{
    const auto sound = ToneAt('8', 1000, 3000, 8192);
    Feed(sound);
    windows.restart();
    Feed(sound);
    EXPECT_EQ(text.value, " 88");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].at, events[2].at);
    EXPECT_EQ(windows.samples(), 8192);
}

}  // namespace
}  // namespace tonehark
