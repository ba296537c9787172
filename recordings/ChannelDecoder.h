#pragma once

#include "analysis/KeyDetector.h"
#include "analysis/KeySpans.h"
#include "recordings/BlockDecoder.h"
#include "recordings/Halver.h"
#include "recordings/RateConverter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tonehark {

// How one channel is brought to the capture's rate, 11,025 Hz, at which
// every recording is analysed as the window analyses its input: 11,025 Hz
// times a power of two (22,050, 44,100, 88,200 ... Hz) is halved as often;
// any other rate is converted by libsoxr.
struct RatePlan {
    int analysisRate = 0;
    int halvings = 0;
    bool converted = false;

    bool operator==(const RatePlan&) const = default;
};
RatePlan PlanRate(int inputRate);

// One channel of a recording through the key analysis: brought to its
// analysis rate (RatePlan), then cut into blocks (BlockDecoder). Its keys
// and their times are told in samples at 11,025 Hz, as the capture's are,
// whatever the rate analysed.
class ChannelDecoder {
public:
    // `listener`, if given, hears of each key as it is appended and as it is
    // released, while the samples are pushed; the keys are then not kept
    // for keys().
    ChannelDecoder(int inputRate, KeyListener* listener = nullptr);

    // Empty unless libsoxr refused the rate.
    const std::string& error() const;

    // Takes samples at full scale 1.0.
    void push(const float* samples, std::size_t count);
    // The recording has ended: what the rate's filters still hold is
    // analysed, and the keys awaiting their judgement are judged.
    void finish();
    // The stream has paused: the keys awaiting their judgement are judged
    // on what has come so far, what the rate's filters still hold of it
    // too (from 1 ms, halved, to 26 ms, converted from 16 kHz), and the
    // stream goes on (KeyWindows::settle).
    void settle(KeyWindows::Pause pause);

    // The keys so far, with their times at 11,025 Hz, when no listener was
    // given.
    const std::vector<DecodedKey>& keys() const { return Times.spans.keys(); }
    // The sound analysed so far, in samples at 11,025 Hz.
    std::int64_t samples() const;
    const RatePlan& plan() const { return Plan; }

private:
    // The analysis's times, from samples at the analysis rate to samples at
    // 11,025 Hz, taken down and passed on.
    class Timebase : public KeyListener {
    public:
        void keyAppended(char key, std::int64_t at) override;
        void keyReleased(char key, std::int64_t at) override;
        void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override;
        void pressRejected(const RejectedPress& press) override;
        std::int64_t convert(std::int64_t at) const;

        int rate = CaptureRate;
        KeySpans spans;  // without a listener only
        KeyListener* listener = nullptr;
    };

    // Hands the samples at the analysis rate on to the blocks.
    void analyse(const float* samples, std::size_t count);
    // What the rate's filters still hold, as finish() would hand it on,
    // without disturbing them: copies of the halvings finished, or, for a
    // conversion (whose state cannot be copied), a conversion of the last
    // input afresh, of which the last samples, those not yet handed on, are
    // taken.
    std::vector<float> pending() const;

    RatePlan Plan;
    std::vector<Halver> Halvers;
    std::unique_ptr<RateConverter> Converter;
    Timebase Times;
    BlockDecoder Blocks;
    std::vector<float> Stages[2];
    int InputRate;
    std::int64_t Received = 0;    // input samples
    std::int64_t Converted = 0;   // samples the conversion has handed on
    std::vector<float> Recent;    // the last input samples, a ring (conversion only)
    std::size_t RecentAt = 0;
};

}  // namespace tonehark
