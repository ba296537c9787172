#pragma once

#include "analysis/Block.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tonehark {

// Where one sequence of keys ends and the next begins: the keys of a number
// dialled or of a radio's selective call share a line, and a sequence is
// over once no key has begun within the gap after the last one ended.
//
// Which sequence a key belongs to follows from the keys' own times (in
// samples at 11,025 Hz), so that a recording gives the same lines however
// fast it is read. When the line can be ended follows from what has been
// analysed: a key is appended only some time after its tones began (its
// judgement waits for what follows it), so a sequence is over once the
// analysis has passed the gap and that delay with no key. On an input that
// is live (a pipe, a capture), the time that it has delivered nothing since
// its last samples counts as silence too, so that a line ends on time while
// a receiver's squelch holds the stream shut. The caller gives the time.
class KeySequence {
public:
    using Clock = std::chrono::steady_clock;

    // `gap`: the silence after a key that ends its sequence. `live`: the
    // time waited for the input counts as silence.
    KeySequence(std::chrono::duration<double> gap, bool live);

    // A key whose tones began at `at` was appended. True when it begins a
    // new sequence while the last one is still open: the line in hand is
    // to be ended before it.
    bool appended(std::int64_t at);
    // A key's tones ended at `at`.
    void released(std::int64_t at);
    // The input has been analysed up to `analysed` samples, as seen at
    // `now`; the time waited counts from the moment it last grew.
    void analysed(std::int64_t analysed, Clock::time_point now);
    // Whether the open sequence is over at `now`: no key sounds, and the
    // silence since the last key ended, in samples analysed and (live) in
    // time waited since, has lasted the gap and MostKeyDelay. It is over
    // once; the next key opens a new sequence.
    bool over(Clock::time_point now);
    // The input ended: no sequence is open any more.
    void close();
    bool open() const { return Open; }

    // How long after its tones began a key is appended at most, in samples:
    // a press is judged with 150 ms of what follows it once it has ended,
    // or once it has lasted 300 ms, in the block (46 ms) in which that
    // comes, and a little more for the pause that ends it.
    static constexpr std::int64_t MostKeyDelay = CaptureRate * 6 / 10;

private:
    std::int64_t Gap;
    bool Live;
    bool Open = false;
    int Sounding = 0;
    std::int64_t LastEnd = 0;
    std::int64_t Analysed = 0;
    std::optional<Clock::time_point> AnalysedAt;
};

}  // namespace tonehark
