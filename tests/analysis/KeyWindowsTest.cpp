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
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* os)
{
    *os << e.key << (e.appended ? " appended at " : " released at ") << e.at;
}

class KeyWindowsTest : public ::testing::Test, public KeyListener {
protected:
    void keyAppended(char key, std::int64_t at) override { events.push_back({key, true, at}); }
    void keyReleased(char key, std::int64_t at) override { events.push_back({key, false, at}); }

    // Analyses the whole blocks of `sound`, silence filling the last one.
    void Feed(const std::vector<std::int16_t>& sound)
    {
        for (std::size_t at = 0; at < sound.size(); at += BlockSamples) {
            SampleBlock block{};
            for (std::size_t i = 0; i < BlockSamples && at + i < sound.size(); ++i) block[i] = sound[at + i];
            windows.analyse(block, text, this);
        }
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

    KeyWindows windows;
    testing::StringText text;
    std::vector<Event> events;
};

// Windows that would reach before the first sample are not tested, so a
// tone from the very start is first heard in the window of samples 0-511,
// whose middle is sample 256; so again after a restart.
TEST_F(KeyWindowsTest, TheFirstWindowOfAStreamIsItsFirstBlock)
{
    const auto sound = ToneAt('8', 0, 2048, 4096);
    Feed(sound);
    windows.restart();
    Feed(sound);
    EXPECT_EQ(text.value, " 88");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], (Event{'8', true, 256}));
    EXPECT_EQ(events[2], (Event{'8', true, 256}));
    EXPECT_EQ(windows.samples(), 4096);
}

// A 44 ms key that lies across a block boundary fills neither block, but
// windows across the boundary hold most of it.
TEST_F(KeyWindowsTest, AKeyAcrossABlockBoundaryIsHeard)
{
    Feed(ToneAt('3', 300, 780, 2048));
    EXPECT_EQ(text.value, " 3");
    ASSERT_EQ(events.size(), 2u);
    // Heard in a window ending 171 or 342 samples into the second block.
    EXPECT_TRUE(events[0].at == 683 - 256 || events[0].at == 854 - 256) << events[0].at;
}

// A key is released in its second window without it; the release names the
// middle of the first.
TEST_F(KeyWindowsTest, AReleaseIsReportedWhereTheKeyWasFirstMissing)
{
    Feed(ToneAt('#', 0, 3000, 5120));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Event{'#', true, 256}));
    EXPECT_FALSE(events[1].appended);
    // The first window without the key has at most half of it.
    EXPECT_GE(events[1].at, 3000);
    EXPECT_LT(events[1].at, 3000 + 171);
}

// Two presses of one key 20 ms apart: too close for any window to fall into
// the pause, but the tones followed in short stretches show it. The first
// press is reported to end where the pause began.
TEST_F(KeyWindowsTest, APauseShorterThanAWindowSplitsTwoPresses)
{
    // Where the presses fall on the windows decides whether two windows in a
    // row miss the key; every such place is tried.
    for (std::size_t start = 600; start < 600 + 171; start += 19) {
        windows.restart();
        events.clear();
        text.value = " ";
        auto sound = ToneAt('6', start, start + 500, start + 500);
        const auto again = ToneAt('6', 220, 720, 2048);  // 20 ms of silence first
        sound.insert(sound.end(), again.begin(), again.end());
        Feed(sound);
        EXPECT_EQ(text.value, " 66") << "first press at " << start;
        ASSERT_GE(events.size(), 3u);
        EXPECT_TRUE(events[0].appended);
        EXPECT_EQ(events[1], (Event{'6', false, events[1].at}));
        EXPECT_NEAR(static_cast<double>(events[1].at), static_cast<double>(start + 500), KeyEnvelope::StepSamples)
            << "first press at " << start;
        EXPECT_TRUE(events[2].appended);
    }
}

// A held key that fades by 10 dB for 30 ms, or whose tones jump in phase,
// is still one press.
TEST_F(KeyWindowsTest, AFadeOrAPhaseJumpInsideAPressIsNoPause)
{
    const auto loud = ToneAt('B', 0, 2000, 2000);
    std::vector<std::int16_t> faded = loud;
    for (std::size_t n = 1000; n < 1330; ++n) faded[n] = static_cast<std::int16_t>(faded[n] / 3.16);
    std::vector<std::int16_t> jumped(loud.begin(), loud.begin() + 1000);
    jumped.insert(jumped.end(), loud.begin() + 1117, loud.end());  // the tones pick up elsewhere
    for (const auto& press : {faded, jumped}) {
        text.value = " ";
        auto sound = press;
        sound.resize(sound.size() + 2048, 0);
        Feed(sound);
        EXPECT_EQ(text.value, " B");
    }
}

// A loud burst of other tones over a held key spoils the windows it falls
// into, but the key's tones are still heard between them: the press goes on.
TEST_F(KeyWindowsTest, ABurstOfOtherSoundOverAHeldKeyIsNoNewPress)
{
    auto sound = ToneAt('9', 0, 4000, 6000);
    const auto burst = GenerateChord({500, 2100}, -4, 60, 3);
    for (std::size_t n = 0; n < burst.size(); ++n) {
        sound[1500 + n] = static_cast<std::int16_t>(std::clamp(sound[1500 + n] + burst[n], -32768, 32767));
    }
    Feed(sound);
    EXPECT_EQ(text.value, " 9");
}

}  // namespace
}  // namespace tonehark
