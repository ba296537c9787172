#include "analysis/KeyDetector.h"

#include "analysis/KeyMeasure.h"
#include "analysis/PressMeasures.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

const std::array<KeyTone, 16> KeyTones{{
    {'0', 3, 5}, {'1', 0, 4}, {'2', 0, 5}, {'3', 0, 6},
    {'4', 1, 4}, {'5', 1, 5}, {'6', 1, 6}, {'7', 2, 4},
    {'8', 2, 5}, {'9', 2, 6}, {'*', 3, 4}, {'#', 3, 6},
    {'A', 0, 7}, {'B', 1, 7}, {'C', 2, 7}, {'D', 3, 7},
}};

namespace {

// The loose test of a frame. Each tone must hold this share of its group's
// band (the window's main lobe holds 85 % of a lone tone's power) ...
constexpr double LooseGroupShare = 0.4;
// ... and this share of the keys' whole band, 500-3400 Hz ...
constexpr double LooseWideShare = 0.15;
// ... and the next tone of its group must be at least 3 dB below it.
constexpr double LooseRunnerUp = 0.5;
// Each tone above a sine at -60 dBFS.
constexpr double LooseFloor = 1e-6;
// The weaker tone at most 9 dB below the stronger.
const double LooseTwist = std::pow(10.0, -0.9);

// Frames that fail the key may interrupt a press for this long (a burst, a
// click, speech over it); longer, and the press ends once its tones have
// fallen by 6 dB.
constexpr double BridgeMs = 45;
constexpr double FallLevel = 0.25;
// Frames after a press's end that the judgement waits for: what sounds
// after it, and the frames that still hold its end.
constexpr double AfterMs = 150 + 30;

int StrongestOf(const FrameMeasures& m, int from)
{
    int best = from;
    for (int t = from + 1; t < from + 4; ++t) {
        if (m.tone[static_cast<std::size_t>(t)] > m.tone[static_cast<std::size_t>(best)]) best = t;
    }
    return best;
}

bool StandsOut(const FrameMeasures& m, int tone, float band, double other, double toneUnit)
{
    const double power = m.tone[static_cast<std::size_t>(tone)];
    const int from = tone < 4 ? 0 : 4;
    for (int t = from; t < from + 4; ++t) {
        if (t != tone && m.tone[static_cast<std::size_t>(t)] > LooseRunnerUp * power) return false;
    }
    return power >= LooseGroupShare * band && power >= LooseWideShare * (m.wideBand - other) &&
           power > LooseFloor * toneUnit;
}

}  // namespace

std::pair<double, double> NominalFrequencies(const KeyTone& key)
{
    return {KeyToneHz(key.Low), KeyToneHz(key.High)};
}

int TwistedKey(const FrameMeasures& m, double toneUnit)
{
    const int low = StrongestOf(m, 0);
    const int high = StrongestOf(m, 4);
    const double l = m.tone[static_cast<std::size_t>(low)];
    const double h = m.tone[static_cast<std::size_t>(high)];
    if (!StandsOut(m, low, m.lowBand, h, toneUnit) || !StandsOut(m, high, m.highBand, l, toneUnit) ||
        std::min(l, h) >= LooseTwist * std::max(l, h)) {
        return -1;
    }
    const auto found = std::find_if(KeyTones.begin(), KeyTones.end(),
                                    [&](const KeyTone& key) { return key.Low == low && key.High == high; });
    return static_cast<int>(found - KeyTones.begin());
}

int PassingKey(const FrameMeasures& m, double toneUnit)
{
    const int low = StrongestOf(m, 0);
    const int high = StrongestOf(m, 4);
    const double l = m.tone[static_cast<std::size_t>(low)];
    const double h = m.tone[static_cast<std::size_t>(high)];
    if (!StandsOut(m, low, m.lowBand, h, toneUnit) || !StandsOut(m, high, m.highBand, l, toneUnit) ||
        std::min(l, h) < LooseTwist * std::max(l, h)) {
        return -1;
    }
    const auto found = std::find_if(KeyTones.begin(), KeyTones.end(),
                                    [&](const KeyTone& key) { return key.Low == low && key.High == high; });
    return static_cast<int>(found - KeyTones.begin());
}

KeyDetector::KeyDetector()
{
    Candidates.fill(-1);
}

void KeyDetector::restart()
{
    IsOpen = false;
    Closed.clear();
    KeyLatch.fill(0);
    Candidates.fill(-1);
    LastKey = {};
    Announced.clear();
    Released.clear();
    LastEnd.reset();
    Twist.reset();
    TwistsEnded.clear();
    LastTold = {};
}

void KeyDetector::open(const FrameAnalysis& frames, std::int64_t i, int row)
{
    Open = Press{};
    Open.row = row;
    Open.low = KeyTones[static_cast<std::size_t>(row)].Low;
    Open.high = KeyTones[static_cast<std::size_t>(row)].High;
    Open.first = i;
    IsOpen = true;
    extend(frames, i);
    // A press that a look ahead began a frame or two later, on less of the
    // sound, and appended.
    const auto announced = std::find_if(Announced.begin(), Announced.end(), [&](const Press& p) {
        return p.row == row && std::abs(p.first - i) <= 2;
    });
    if (announced != Announced.end()) {
        Open.appended = Open.told = true;
        KeyLatch[static_cast<std::size_t>(row)] = 1;
        Announced.erase(announced);
    }
}

void KeyDetector::extend(const FrameAnalysis& frames, std::int64_t i)
{
    const FrameMeasures& m = frames.measures(i);
    Open.last = i;
    ++Open.passing;
    Open.strongestLow = std::max<double>(Open.strongestLow, m.tone[static_cast<std::size_t>(Open.low)]);
    Open.strongestHigh = std::max<double>(Open.strongestHigh, m.tone[static_cast<std::size_t>(Open.high)]);
    Open.sumLow += m.tone[static_cast<std::size_t>(Open.low)];
    Open.sumHigh += m.tone[static_cast<std::size_t>(Open.high)];
}

void KeyDetector::close()
{
    Closed.push_back(std::move(Open));
    IsOpen = false;
}

void KeyDetector::measure(const FrameAnalysis& frames, Press& press)
{
    if (press.measured) {
        return;
    }
    press.measured = true;
    press.shownEnd = press.end;
    if (frames.frames() == 0) {
        return;
    }
    const MeasuredPress measured = MeasurePress(frames, Candidates, press, press.start, press.end, false);
    press.shownEnd = measured.end;
    press.measures = measured.measures;
}

void KeyDetector::release(Press& press, KeyListener* listener)
{
    KeyLatch[static_cast<std::size_t>(press.row)] = 0;
    if (KeepReleased) {
        Released.push_back(press);
    }
    if (!press.told) {
        tellReleased(press, press.shownEnd, press.measures, listener);
    }
}

void KeyDetector::tellReleased(const Press& press, std::int64_t end, KeyMeasures measures, KeyListener* listener)
{
    measures.pause.reset();
    if (LastEnd) {
        measures.pause = std::max<std::int64_t>(0, press.shownStart - *LastEnd);
    }
    LastEnd = end;
    if (listener != nullptr) {
        listener->keyMeasured(KeyTones[static_cast<std::size_t>(press.row)].Key, end, measures);
    }
}

void KeyDetector::append(Press& press, DecodedText& Text1, KeyListener* listener)
{
    press.appended = true;
    LastKey = {true, press.row, press.end, press.level};
    const auto row = static_cast<std::size_t>(press.row);
    KeyLatch[row] = 1;
    Text1.append(KeyTones[row].Key);
    if (listener != nullptr) {
        listener->keyAppended(KeyTones[row].Key, press.shownStart);
    }
}

void KeyDetector::judge(const FrameAnalysis& frames, Press& press, bool held, DecodedText& Text1,
                        KeyListener* listener)
{
    const Verdict verdict = JudgePress(frames, Candidates, press, held, Rules, LastKey);
    press.start = verdict.start;
    press.end = verdict.end;
    press.level = verdict.level;
    if (verdict.key()) {
        // Its start as its samples show it, and, once it has ended, the rest.
        const MeasuredPress measured = MeasurePress(frames, Candidates, press, verdict.start, verdict.end, held, &verdict);
        press.shownStart = measured.start;
        if (!held) {
            press.shownEnd = measured.end;
            press.measures = measured.measures;
            press.measured = true;
        }
        append(press, Text1, listener);
        return;
    }
    // A press that nearly made a key, at its last judgement (a held press
    // is judged again once it has ended).
    const bool last = &press != &Open;
    if (last) {
        LastTold = press;
    }
    if (listener != nullptr && last && verdict.finding != Finding::NoFrames &&
        static_cast<double>(verdict.end - verdict.start) >= NearMissMs * frames.layout().rate / 1000) {
        const MeasuredPress measured = MeasurePress(frames, Candidates, press, verdict.start, verdict.end, held, &verdict);
        RejectedPress rejected;
        rejected.key = KeyTones[static_cast<std::size_t>(press.row)].Key;
        rejected.start = measured.start;
        rejected.end = measured.end;
        rejected.rule = verdict.rule;
        rejected.value = verdict.value;
        rejected.limit = verdict.limit;
        rejected.tone = verdict.tone;
        rejected.measures = measured.measures;
        if (LastEnd) {
            rejected.measures.pause = std::max<std::int64_t>(0, measured.start - *LastEnd);
        }
        listener->pressRejected(rejected);
    }
}

Press* KeyDetector::find(int row, std::int64_t first)
{
    if (IsOpen && Open.row == row && Open.first == first) {
        return &Open;
    }
    for (Press& press : Closed) {
        if (press.row == row && press.first == first) return &press;
    }
    return nullptr;
}

void KeyDetector::announce(const std::vector<Press>& released, bool sounding, DecodedText& Text1,
                           KeyListener* listener)
{
    for (const Press& ahead : released) {
        Press* press = find(ahead.row, ahead.first);
        if (!sounding && (press == nullptr || press == &Open)) {
            continue;
        }
        if (press == nullptr) {
            // Begun in what only the look ahead had framed: it is appended
            // here, and the press that this detector opens for it later is
            // taken as appended already.
            Press told = ahead;
            told.appended = false;
            append(told, Text1, listener);
            told.told = true;
            Announced.push_back(told);
            KeyLatch[static_cast<std::size_t>(ahead.row)] = 0;
            tellReleased(told, ahead.shownEnd, ahead.measures, listener);
            continue;
        }
        if (press->told) {
            continue;
        }
        if (!press->appended) {
            press->start = ahead.start;
            press->end = ahead.end;
            press->level = ahead.level;
            press->shownStart = ahead.shownStart;
            append(*press, Text1, listener);
        }
        // Told released now; the latch holds until the press really ends.
        press->told = true;
        tellReleased(*press, ahead.shownEnd, ahead.measures, listener);
    }
}

void KeyDetector::twisted(const FrameAnalysis& frames, std::int64_t i, int row, KeyListener* listener)
{
    const FrameLayout& layout = frames.layout();
    // A frame with a press's key in it belongs to that press.
    if (row >= 0 && IsOpen && Open.row == row) row = -1;
    const bool goesOn = Twist && row == Twist->row && i - Twist->last <= 2;
    if (Twist && !goesOn && (row >= 0 || i - Twist->last > 2)) {
        TwistsEnded.push_back(*Twist);
        Twist.reset();
    }
    if (row >= 0) {
        if (!Twist) {
            Twist = Press{};
            Twist->row = row;
            Twist->low = KeyTones[static_cast<std::size_t>(row)].Low;
            Twist->high = KeyTones[static_cast<std::size_t>(row)].High;
            Twist->first = i;
        }
        const FrameMeasures& m = frames.measures(i);
        Twist->last = i;
        ++Twist->passing;
        Twist->strongestLow = std::max<double>(Twist->strongestLow, m.tone[static_cast<std::size_t>(Twist->low)]);
        Twist->strongestHigh = std::max<double>(Twist->strongestHigh, m.tone[static_cast<std::size_t>(Twist->high)]);
    }
    // Told once what follows it has been heard, as a press's judgement is:
    // after the keys that began before it.
    while (!TwistsEnded.empty() && i - TwistsEnded.front().last >= layout.framesIn(AfterMs)) {
        tellTwisted(frames, TwistsEnded.front(), listener);
        TwistsEnded.pop_front();
    }
}

void KeyDetector::tellTwisted(const FrameAnalysis& frames, const Press& twist, KeyListener* listener)
{
    if (listener == nullptr || twist.first <= frames.frames() - FrameAnalysis::Capacity) {
        return;
    }
    // Unless a press of the same key lies beside it (the frames of a key
    // whose twist only now and then went past the frames' limit).
    const auto beside = [&](const Press& p) { return p.row == twist.row && p.last >= twist.first - 4 && p.first <= twist.last + 4; };
    if ((IsOpen && beside(Open)) || std::any_of(Closed.begin(), Closed.end(), beside) ||
        (LastTold.row == twist.row && LastTold.last >= twist.first - 4 && LastTold.first <= twist.last + 4)) {
        return;
    }
    // Its frames as a press's, so that it is measured as one.
    ::tonehark::Candidates marked = Candidates;
    for (std::int64_t k = twist.first; k <= twist.last; ++k) {
        if (frames.measures(k).tone[static_cast<std::size_t>(twist.low)] > 0) {
            marked[static_cast<std::size_t>(k) % FrameAnalysis::Capacity] = static_cast<std::int8_t>(twist.row);
        }
    }
    const PressFrames p(frames, marked, twist);
    double low = 0, high = 0;
    if (!TypicalPowers(p, low, high)) {
        return;
    }
    std::int64_t start = 0, end = 0;
    Edges(p, low, high, false, start, end);
    if (static_cast<double>(end - start) < NearMissMs * frames.layout().rate / 1000) {
        return;
    }
    const MeasuredPress measured = MeasurePress(frames, marked, twist, start, end, false);
    RejectedPress rejected;
    rejected.key = KeyTones[static_cast<std::size_t>(twist.row)].Key;
    rejected.start = measured.start;
    rejected.end = measured.end;
    rejected.rule = PressRule::Twist;
    rejected.value = 10 * std::log10(high / low);
    rejected.limit = Rules.twistDb;
    rejected.measures = measured.measures;
    if (LastEnd) {
        rejected.measures.pause = std::max<std::int64_t>(0, measured.start - *LastEnd);
    }
    listener->pressRejected(rejected);
}

void KeyDetector::DetectKeys(const FrameAnalysis& frames, std::int64_t i, DecodedText& Text1, KeyListener* listener)
{
    const FrameMeasures& m = frames.measures(i);
    const int row = PassingKey(m, frames.toneUnit());
    Candidates[static_cast<std::size_t>(i) % FrameAnalysis::Capacity] = static_cast<std::int8_t>(row);
    const FrameLayout& layout = frames.layout();
    // Frames that hold a key's tones but too far apart in level make no
    // press; where they last, they are told as one that nearly made a key.
    twisted(frames, i, row < 0 ? TwistedKey(m, frames.toneUnit()) : -1, listener);

    if (IsOpen && row != Open.row) {
        const double low = m.tone[static_cast<std::size_t>(Open.low)];
        const double high = m.tone[static_cast<std::size_t>(Open.high)];
        const bool dip = low < PauseLevel * Open.strongestLow || high < PauseLevel * Open.strongestHigh;
        const bool fallen = low * Open.passing < FallLevel * Open.sumLow || high * Open.passing < FallLevel * Open.sumHigh;
        if (dip || row >= 0) {
            close();
        } else if (fallen && i - Open.last > layout.framesIn(BridgeMs)) {
            Open.faded = true;
            close();
        }
    }
    if (IsOpen && row == Open.row) {
        extend(frames, i);
    } else if (!IsOpen && row >= 0) {
        // A press that faded in noise and comes back soon, with no pause
        // seen, goes on.
        if (!Closed.empty() && Closed.back().faded && Closed.back().row == row && !Closed.back().appended &&
            i - Closed.back().last <= 2 * layout.framesIn(BridgeMs)) {
            Open = std::move(Closed.back());
            Closed.pop_back();
            Open.faded = false;
            IsOpen = true;
            extend(frames, i);
        } else {
            open(frames, i, row);
        }
    }
    if (IsOpen && !Open.appended && !Open.judgedHeld &&
        static_cast<double>(i - Open.first) * layout.hopSamples >= HeldMs * layout.rate / 1000) {
        Open.judgedHeld = true;
        judge(frames, Open, true, Text1, listener);
    }
    if (!Announced.empty() && i > Announced.front().last + layout.framesIn(AfterMs)) {
        // Never seen here: the sound that came after changed its frames.
        Announced.erase(Announced.begin());
    }
    while (!Closed.empty() && i - Closed.front().last >= layout.framesIn(AfterMs)) {
        Press press = std::move(Closed.front());
        Closed.pop_front();
        if (!press.appended) {
            judge(frames, press, false, Text1, listener);
        } else {
            // Appended while held: only its end is new.
            press.end = PressEnd(frames, Candidates, press);
        }
        if (press.appended) {
            measure(frames, press);
            release(press, listener);
        }
    }
}

void KeyDetector::finish(const FrameAnalysis& frames, std::int64_t end, DecodedText& Text1, KeyListener* listener)
{
    if (Twist) {
        TwistsEnded.push_back(*Twist);
        Twist.reset();
    }
    for (const Press& twist : TwistsEnded) {
        tellTwisted(frames, twist, listener);
    }
    TwistsEnded.clear();
    // A press still open sounds to the end of the stream.
    const bool held = IsOpen;
    if (IsOpen) {
        close();
    }
    while (!Closed.empty()) {
        Press press = std::move(Closed.front());
        Closed.pop_front();
        const bool last = held && Closed.empty();
        if (frames.frames() > 0 && !press.appended) {
            judge(frames, press, last, Text1, listener);
        } else if (frames.frames() > 0) {
            press.end = PressEnd(frames, Candidates, press);
        }
        press.end = last ? end : std::min(press.end, end);
        if (press.appended) {
            measure(frames, press);
            press.shownEnd = last ? end : std::min(press.shownEnd, end);
            release(press, listener);
        }
    }
}

}  // namespace tonehark

