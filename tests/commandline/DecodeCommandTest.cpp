#include "commandline/DecodeCommand.h"

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

namespace tonehark::testing {
namespace {

// What a run hands to its key output, in order, one line per call.
class KeyCalls : public KeyOutput {
public:
    void begin(const std::string& file, InputKind /*kind*/) override { calls.push_back("begin " + file); }
    void keyAppended(char key, std::int64_t /*at*/) override
    {
        calls.push_back(std::string("key ") + key);
        if (onKey) {
            onKey();
        }
    }
    void keyReleased(char key, std::int64_t /*at*/) override { calls.push_back(std::string("release ") + key); }
    void end(std::int64_t samples) override { calls.push_back("end " + std::to_string(samples)); }
    void finished(const std::string& file, const RecordingSummary& summary) override
    {
        if (!summary.error.empty()) {
            calls.push_back("failed " + file + ": " + summary.error);
        }
        calls.push_back("finished " + file + ": " + std::to_string(summary.keys) + " keys" +
                        (summary.stopped ? ", stopped" : ""));
    }
    bool ok() const override { return true; }

    // The calls that begin with `start`.
    std::vector<std::string> only(const std::string& start) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            if (call.rfind(start, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<std::string> calls;
    std::function<void()> onKey;
};

class DecodeCommandTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& keys)
    {
        const auto path = folder / name;
        EXPECT_EQ(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, GenerateDtmf(keys, {})), "");
        return path.string();
    }

    TempFolder folder;
    std::ostringstream err;
    ProgressMeter progress{nullptr};
};

TEST_F(DecodeCommandTest, KeysThatCannotBeWrittenAreAnError)
{
    const std::string file = write("keys.wav", "42");
    std::ostringstream out;
    out.setstate(std::ios::badbit);  // as a full disk leaves it
    KeyStream full(out);
    TextKeyOutput keys(full, TextKeyFormat{});
    EXPECT_EQ(RunDecode({file}, {}, keys, err, progress), DecodeFailed);
    EXPECT_EQ(err.str(), "tonehark: cannot write the keys to standard output\n");

    std::ostringstream good;
    KeyStream stream(good);
    TextKeyOutput written(stream, TextKeyFormat{});
    std::ostringstream quiet;
    EXPECT_EQ(RunDecode({file}, {}, written, quiet, progress), KeysDecoded);
    EXPECT_EQ(good.str(), "42\n");
    EXPECT_EQ(quiet.str(), "");
}

// Each recording begins, hands on its keys as they are heard, ends and is
// summed up; one that fails is reported to the output as well as on
// standard error.
TEST_F(DecodeCommandTest, EveryRecordingIsHandedOnAsItIsDecoded)
{
    const std::string first = write("first.wav", "12");
    const std::string missing = (folder / "missing.wav").string();
    KeyCalls keys;
    EXPECT_EQ(RunDecode({first, missing}, {}, keys, err, progress), DecodeFailed);
    // Each key is followed by a pause.
    ASSERT_EQ(keys.calls.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(keys.calls.begin(), keys.calls.begin() + 5),
              (std::vector<std::string>{"begin " + first, "key 1", "release 1", "key 2", "release 2"}));
    EXPECT_EQ(keys.calls[5].rfind("end ", 0), 0u);
    EXPECT_EQ(keys.calls[6], "finished " + first + ": 2 keys");
    EXPECT_EQ(keys.calls[7], "begin " + missing);
    EXPECT_EQ(keys.calls[8], "failed " + missing + ": No such file or directory");
    EXPECT_EQ(keys.calls[9], "finished " + missing + ": 0 keys");
    EXPECT_EQ(err.str(), "tonehark: " + missing + ": No such file or directory\n");
}

// A stop request (a signal's) ends the recording in hand with what was read
// of it, and leaves the others; the status tells the signal.
TEST_F(DecodeCommandTest, AStopEndsTheRunWithTheKeysReadSoFar)
{
    // Six seconds of keys at 11,025 Hz span several chunks of the reading.
    const std::string keysPlayed = "0123456789*#ABCD0123456789*#ABCD";
    const std::string first = write("first.wav", keysPlayed);
    const std::string second = write("second.wav", "99");
    StopRequest stop;
    KeyCalls keys;
    keys.onKey = [&] { stop.request(SIGINT); };
    EXPECT_EQ(RunDecode({first, second}, {}, keys, err, progress, &stop), StoppedBySignal + SIGINT);
    const std::size_t heard = keys.only("key ").size();
    EXPECT_GE(heard, 1u);
    EXPECT_LT(heard, keysPlayed.size());
    ASSERT_GE(keys.calls.size(), 2u);
    EXPECT_EQ(keys.calls[keys.calls.size() - 2].rfind("end ", 0), 0u) << "the recording is ended";
    EXPECT_EQ(keys.calls.back(), "finished " + first + ": " + std::to_string(heard) + " keys, stopped");
    EXPECT_EQ(keys.only("begin ").size(), 1u) << "the second recording is left";
    EXPECT_EQ(err.str(), "");
}

// The name in the progress line is escaped as in every other line: a
// terminal obeys nothing in it.
TEST_F(DecodeCommandTest, TheProgressLineShowsTheNameEscaped)
{
    const std::string file = write("esc\x1b]2;PWNED\a.wav", "42");
    std::ostringstream terminal;
    auto now = std::chrono::steady_clock::time_point{};
    // Each look at the clock is a second later, so every update shows.
    ProgressMeter shown(&terminal, [&] { return now += std::chrono::seconds(1); });
    std::ostringstream out;
    KeyStream stream(out, &shown);
    TextKeyOutput keys(stream, TextKeyFormat{});
    EXPECT_EQ(RunDecode({file}, {}, keys, err, shown), KeysDecoded);
    EXPECT_EQ(out.str(), "42\n");
    const std::string start = "\r" + folder.path().string() + R"(/esc\e]2;PWNED\a.wav: )";
    EXPECT_EQ(terminal.str().rfind(start, 0), 0u) << terminal.str();
    EXPECT_EQ(terminal.str().find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.str().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace tonehark::testing
