#include "analysis/KeyPress.h"

#include "analysis/PressMeasures.h"
#include "analysis/SteadyTones.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tonehark {

namespace {

double Db(double db)
{
    return std::pow(10.0, db / 10);
}

// A spectrum's bins as the frames keep them, from the layout's firstBin.
struct Row {
    const float* p;
    int first;
    float at(int bin) const { return p[bin - first]; }
    double three(int bin) const { return static_cast<double>(at(bin - 1)) + at(bin) + at(bin + 1); }
};

// A tone in a press's spectrum: the strongest bin within `reach` of its
// nominal frequency, and that bin's frequency to a part of a bin (the top of
// the parabola through the logarithms of its power and its neighbours').
struct ToneAt {
    int bin;
    double hz;
};

ToneAt Find(const Row& row, const FrameLayout& layout, double nominal, double reach)
{
    const int from = std::max(layout.firstBin + 1, layout.bin(nominal * (1 - reach)));
    const int to = std::min(layout.lastBin - 1, layout.bin(nominal * (1 + reach)));
    int p = from;
    for (int j = from + 1; j <= to; ++j) {
        if (row.at(j) > row.at(p)) p = j;
    }
    const auto logOf = [&](int j) { return std::log(std::max(row.at(j), 1e-30f)); };
    const double below = logOf(p - 1), top = logOf(p), above = logOf(p + 1);
    const double curve = below - 2 * top + above;
    const double shift = curve < 0 ? std::clamp(0.5 * (below - above) / curve, -0.5, 0.5) : 0.0;
    return {p, (p + shift) * layout.binHz};
}

// How far (dB) the weaker of two tones of powers `low` and `high` stands
// above what lay at its frequency.
double Above(double low, double high, double lowThere, double highThere)
{
    return 10 * std::log10(std::min(low / std::max(lowThere, 1e-30), high / std::max(highThere, 1e-30)));
}

double Median(std::vector<double> values)
{
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// What the phases of a press's tones show, as the verdict weighs it.
struct SteadyJudgement {
    bool key = false;             // steady tones, as a key's: the press needs no clean frames
    double above = NoSteadyAbove;  // how far the steady tones stand above what sounded at their frequencies
    double onset = 0, offset = 0;          // the tones' edges apart (ms), their steady parts' where closer
    double noteOnset = 0, noteOffset = 0;  // the same among notes
};

// A key's tones keep their frequencies, a voice's glide; and two harmonics
// of one voice that do not glide still lie exactly on its comb, where a
// key's tones do not. Exactly: so many fundamentals fit that a loose
// tolerance finds a comb for many keys (one in six within 0.15 %).
// `onset` and `offset`: the edges apart as the tones' power shows them.
SteadyJudgement JudgeSteady(const PressFrames& p, double low, double high, int lowBin, int highBin,
                            const Verdict& verdict, bool held, const PressRules& rules, double onset, double offset)
{
    SteadyJudgement judged;
    judged.onset = judged.noteOnset = onset;
    judged.offset = judged.noteOffset = offset;
    const std::vector<std::int64_t> full = FullFrames(p, low, high);
    const std::array<SteadyTone, 2> steady = SteadyTones(p, full);
    if (steady[0].hz <= 0 || steady[1].hz <= 0) return judged;
    judged.key = steady[0].frames >= rules.steadyFrames && std::abs(steady[0].glideHz) <= rules.steadyGlideHz &&
                 std::abs(steady[1].glideHz) <= rules.steadyGlideHz &&
                 !OneFundamental(steady[0].hz, steady[1].hz, rules.harmonicMinHz, rules.harmonicMaxHz,
                                 rules.exactHarmonic) &&
                 PersistingPeak(p, low, high, lowBin, highBin) <= rules.persistingDb;
    judged.above = SteadyAbove(p, full, steady, verdict.start, verdict.end, held, rules.contextMs);
    if (judged.key) {
        // Their edges as their steady parts show them, where those lie
        // closer: speech at a tone's frequency moves its edge as its power
        // shows it, a line that does not keep the phase (a codec) its steady
        // part's. Among notes, only where nothing sounded at the tones' own
        // frequencies around the press.
        double steadyOnset = 0, steadyOffset = 0;
        SteadyAsynchrony(p, full, steady, held, steadyOnset, steadyOffset);
        judged.onset = std::min(onset, steadyOnset);
        judged.offset = std::min(offset, steadyOffset);
        if (judged.above >= rules.notesSteadyDb) {
            judged.noteOnset = judged.onset;
            judged.noteOffset = judged.offset;
        }
    }
    return judged;
}

}  // namespace

std::int64_t PressEnd(const FrameAnalysis& frames, const Candidates& candidates, const Press& press)
{
    const PressFrames p(frames, candidates, press);
    double low = 0, high = 0;
    std::int64_t start = 0, end = frames.measures(p.newest).centre;
    if (TypicalPowers(p, low, high)) {
        Edges(p, low, high, false, start, end);
    }
    return end;
}

Verdict JudgePress(const FrameAnalysis& frames, const Candidates& candidates, const Press& press, bool held,
                   const PressRules& rules, const EchoMemory& echo)
{
    const PressFrames p(frames, candidates, press);
    const FrameLayout& layout = p.layout;
    Verdict verdict;
    double low = 0, high = 0;
    if (!TypicalPowers(p, low, high)) {
        return verdict;
    }
    verdict.level = low + high;
    verdict.low = low;
    verdict.high = high;
    Edges(p, low, high, held, verdict.start, verdict.end);
    const auto finding = [&](Finding f) {
        verdict.finding = f;
        return verdict;
    };
    // The rule that rejects the press, what it measured and its limit.
    const auto rejected = [&](Finding f, PressRule rule, double value, double limit, int tone = -1) {
        verdict.rule = rule;
        verdict.value = value;
        verdict.limit = limit;
        verdict.tone = tone;
        return finding(f);
    };
    const double msPerSample = 1000.0 / layout.rate;

    // Long enough, loud enough, within the twist: a tone that fills a frame
    // or more, at least -45 dBFS, its tones at most 9 dB apart (senders keep
    // within 8 dB).
    // A press cut by the stream's start may have lost half of it; one that
    // sounds to the stream's end is judged on what there is of it.
    const bool cut = verdict.end >= frames.end() - layout.hopSamples;
    const double minimum =
        (cut ? rules.cutMinimumMs : rules.minimumMs) * layout.rate / 1000 / (verdict.start == 0 ? 2 : 1);
    if (static_cast<double>(verdict.end - verdict.start) < minimum) {
        return rejected(Finding::Short, PressRule::Duration, static_cast<double>(verdict.end - verdict.start) * msPerSample,
                        minimum * msPerSample);
    }
    const double floor = frames.toneUnit() * Db(rules.floorDbfs);
    if (low < floor || high < floor || std::abs(10 * std::log10(low / high)) > rules.twistDb) {
        if (low < floor || high < floor) {
            return rejected(Finding::Weak, PressRule::Floor, 10 * std::log10(std::min(low, high) / frames.toneUnit()),
                            rules.floorDbfs, low < high ? 0 : 1);
        }
        return rejected(Finding::Weak, PressRule::Twist, 10 * std::log10(high / low), rules.twistDb);
    }
    // Echo: the key that ended just before it again, far weaker. A line's
    // echo repeats the key it echoes; another key is never one, however
    // much quieter (a generator stepping its level down).
    if (echo.any && echo.row == press.row &&
        verdict.start - echo.end < static_cast<std::int64_t>(rules.echoMs * layout.rate / 1000) &&
        verdict.level * Db(rules.echoDb) <= echo.level) {
        return rejected(Finding::Echo, PressRule::Echo, 10 * std::log10(echo.level / verdict.level), rules.echoDb);
    }

    const Surroundings around = Around(p, verdict.start, verdict.end, held, rules.contextMs);
    int counted = 0;
    const std::vector<float> spectrum = PressSpectrum(p, low, high, counted);
    // The press with what sounds around it taken away: a dial tone, a hum,
    // a steady noise.
    std::vector<float> residual(spectrum.size());
    for (std::size_t b = 0; b < spectrum.size(); ++b) {
        residual[b] = static_cast<float>(std::max(0.0, spectrum[b] - counted * around.row[b]));
    }
    const Row sum{spectrum.data(), layout.firstBin};
    const Row rest{residual.data(), layout.firstBin};

    // Over the whole press: each tone in tune, most of its group's band, and
    // the next tone of its group far below it.
    std::array<ToneAt, 2> tones{};
    for (const int t : {press.low, press.high}) {
        const double nominal = KeyToneHz(t);
        const ToneAt tone = Find(sum, layout, nominal, 0.025);
        if (std::abs(tone.hz - nominal) > rules.tuning * nominal) {
            return rejected(Finding::OutOfTune, PressRule::Tuning, 100 * (tone.hz - nominal) / nominal, 100 * rules.tuning,
                            t < 4 ? 0 : 1);
        }
        const double power = rest.three(tone.bin);
        const bool lowGroup = t < 4;
        double band = 0;
        const std::array<int, 2>& group = lowGroup ? layout.lowBand : layout.highBand;
        for (int j = group[0]; j <= group[1]; ++j) {
            band += rest.at(j);
        }
        if (power < rules.groupShare * band) {
            return rejected(Finding::NotAlone, PressRule::GroupShare, 100 * power / std::max(band, 1e-30),
                            100 * rules.groupShare, lowGroup ? 0 : 1);
        }
        for (int other = lowGroup ? 0 : 4; other < (lowGroup ? 4 : 8); ++other) {
            // At the bins nearest the other tone: a peak search there would
            // find the flank of a key tone that lies 1.5 % towards it.
            const double runnerUp = rest.three(layout.toneBin[static_cast<std::size_t>(other)]);
            if (other != t && runnerUp * Db(rules.runnerUpDb) > power) {
                return rejected(Finding::RunnerUp, PressRule::RunnerUp, 10 * std::log10(power / std::max(runnerUp, 1e-30)),
                                rules.runnerUpDb, lowGroup ? 0 : 1);
            }
        }
        tones[lowGroup ? 0 : 1] = tone;
        verdict.hz[lowGroup ? 0 : 1] = tone.hz;
    }

    // Clean frames: a voice or an instrument brings other peaks beside the
    // two that look like a key, a key none. Keys under speech still have
    // frames in which the speech is weak.
    std::vector<double> band(spectrum.begin() + (layout.wideBand[0] - layout.firstBin),
                             spectrum.begin() + (layout.wideBand[1] - layout.firstBin));
    const double gate = rules.gateAboveNoise * 3 * Median(band) / std::max(counted, 1);
    // How far each tone stands above what sounded at its frequency around
    // the press: on average, and against the middle frame of either side.
    const double above = around.frames > 0 ? Above(low, high, around.low, around.high) : 1e30;
    double aboveSide = -1e30;
    for (std::size_t side = 0; side < 2; ++side) {
        if (around.sideFrames[side] > 0) {
            aboveSide = std::max(aboveSide, Above(low, high, around.sideLow[side], around.sideHigh[side]));
        }
    }
    double onset = 0, offset = 0;
    Asynchrony(p, low, high, held, onset, offset);
    int looked = 0;
    const int clean = CleanFrames(p, tones[0].bin, tones[1].bin, around, gate, rules.cleanShare, looked);
    // What the tones' phases show is weighed only where it can change the
    // verdict: it lets a press without clean frames pass, a press pass as
    // new, and only ever brings the tones' edges closer.
    std::optional<SteadyJudgement> steadyMemo;
    const auto steady = [&]() -> const SteadyJudgement& {
        if (!steadyMemo) {
            steadyMemo = JudgeSteady(p, low, high, tones[0].bin, tones[1].bin, verdict, held, rules, onset, offset);
        }
        return *steadyMemo;
    };
    if (clean < rules.cleanFrames && !steady().key) {
        if (clean >= 1 && clean >= rules.cleanPart * looked) {
            // A press of few frames, as a key in strong noise leaves: its
            // clean frames count where the noise is steady, not where the
            // press stands out of speech or music.
            const Steadiness steadiness = AroundTones(p, spectrum, counted, tones[0].bin, tones[1].bin, around);
            if (around.frames == 0 || steadiness.bandDb > rules.steadyDb || steadiness.peakDb > rules.steadyPeakDb) {
                if (around.frames > 0 && steadiness.bandDb > rules.steadyDb) {
                    return rejected(Finding::NotClean, PressRule::SteadyNoise, steadiness.bandDb, rules.steadyDb);
                }
                return rejected(Finding::NotClean, PressRule::Clean, clean, rules.cleanFrames);
            }
        } else if (above < rules.newAloneDb || onset > rules.speechTogetherMs || offset > rules.speechTogetherMs ||
                   looked < rules.speechFrames) {
            // Speech under a key: its tones far above what sounded at their
            // frequencies before and after, beginning and ending together,
            // in enough frames.
            if (above < rules.newAloneDb) {
                return rejected(Finding::NotClean, PressRule::UnderSpeech, above, rules.newAloneDb);
            }
            if (onset > rules.speechTogetherMs || offset > rules.speechTogetherMs) {
                return rejected(Finding::NotClean, PressRule::SpeechTogether, std::max(onset, offset),
                                rules.speechTogetherMs);
            }
            return rejected(Finding::NotClean, PressRule::SpeechFrames, looked, rules.speechFrames);
        }
    }

    if (around.frames > 0) {
        // New: a key's tones did not sound before it or after it; a note
        // held through the press did. Each side's middle frame is weighed,
        // so that speech that passes through a tone's frequency now and then
        // does not count as held. Where nothing stood out at the tones'
        // frequencies around it (noise), less is asked.
        std::vector<double> context(around.row.begin() + (layout.wideBand[0] - layout.firstBin),
                                    around.row.begin() + (layout.wideBand[1] - layout.firstBin));
        const double flat = 3 * Median(context);
        const bool stoodOut = around.three(tones[0].bin, layout.firstBin) > rules.standsOut * flat ||
                              around.three(tones[1].bin, layout.firstBin) > rules.standsOut * flat;
        if (aboveSide < (stoodOut ? rules.newDb : rules.newFlatDb) && steady().above < rules.newSteadyDb) {
            return rejected(Finding::NotNew, PressRule::New, aboveSide, stoodOut ? rules.newDb : rules.newFlatDb);
        }
        // Together: a key's two tones begin and end at once; two notes, or
        // a voice's harmonics gliding into the bands, often do not. In noise
        // the edges are too uncertain to tell; among notes that sounded at
        // the tones' frequencies around the press, closer is asked.
        const auto apartAll = [&](double on, double off) {
            return (on > rules.togetherMs || off > rules.togetherMs) && above > rules.togetherAboveDb;
        };
        if (apartAll(onset, offset) && apartAll(steady().onset, steady().offset)) {
            return rejected(Finding::Apart, PressRule::Together, std::max(onset, offset), rules.togetherMs);
        }
        const auto apartNotes = [&](double on, double off) {
            const double apart = std::max(on, off);
            return stoodOut && (apart > rules.notesApartMs ||
                                (apart > rules.notesTogetherMs &&
                                 Above(low, high, around.lowMedian, around.highMedian) < rules.notesAboveDb));
        };
        if (apartNotes(onset, offset) && apartNotes(steady().noteOnset, steady().noteOffset)) {
            const double apart = std::max(onset, offset);
            return rejected(Finding::Apart, PressRule::NotesTogether, apart,
                            apart > rules.notesApartMs ? rules.notesApartMs : rules.notesTogetherMs);
        }
        // Nothing around it, outside the key tones, as loud as its tones.
        const int lobe = LobeBins(layout);
        double loudest = 0;
        for (int j = layout.lowBand[0]; j <= layout.wideBand[1]; ++j) {
            bool keyTone = false;
            for (const int bin : layout.toneBin) keyTone = keyTone || std::abs(j - bin) <= lobe;
            if (!keyTone) loudest = std::max(loudest, around.three(j, layout.firstBin));
        }
        if (std::min(low, high) < Db(rules.aboveAroundDb) * loudest) {
            return rejected(Finding::Drowned, PressRule::Drowned, 10 * std::log10(std::min(low, high) / loudest),
                            rules.aboveAroundDb);
        }
    }
    // Harmonic: a voice or an instrument whose fundamental has the two tones
    // among its harmonics puts power at its other harmonics as well, between
    // which there is little; a key's tones are no harmonics of one voice.
    // (The dearest measure, so it comes last.)
    const HarmonicSearch search{rules.harmonicMinHz, rules.harmonicMaxHz, rules.harmonicTolerance, rules.harmonicFloorDb};
    const Harmonics harmonics = HarmonicContrast(p, around, low, high, tones[0].hz, tones[1].hz, search);
    if (harmonics.contrastDb >= rules.harmonicDb && harmonics.levelDb >= -rules.harmonicBelowDb) {
        return rejected(Finding::Harmonic, PressRule::Harmonic, harmonics.contrastDb, rules.harmonicDb);
    }
    return finding(Finding::Key);
}

}  // namespace tonehark
