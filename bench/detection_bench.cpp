// The detection benchmark: labelled key sequences made with the tone
// generator, and a speech corpus made with espeak-ng, run through the
// analysis as the decode mode runs a recording. Prints one table: per
// condition the keys sent, the digit errors (edit distance between the keys
// sent and decoded, summed over the runs), the error rate and the runs
// decoded exactly; and the keys falsely decoded from speech (talk-off), as
// synthesized and through phone-line codecs. Then, for the rows whose keys
// the generator tells as it sent them, how far each key's measures were off.

#include "analysis/Block.h"
#include "bench/DecodeRun.h"
#include "bench/DetectionConditions.h"
#include "bench/DetectionOptions.h"
#include "bench/DetectionTable.h"
#include "bench/ParallelFor.h"
#include "bench/RecordedCorpus.h"
#include "bench/SpeechCorpus.h"
#include "tones/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tonehark;
using namespace tonehark::bench;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool Selected(const Options& options, const std::string& name)
{
    if (options.filters.empty()) {
        return true;
    }
    return std::any_of(options.filters.begin(), options.filters.end(),
                       [&](const std::string& f) { return Lower(name).find(Lower(f)) != std::string::npos; });
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string TalkOffName(std::size_t channel)
{
    return "talk-off: " + SpeechChannels()[channel].name;
}

std::string Describe(const SpeechItem& item)
{
    std::ostringstream text;
    text << item.voice.name << " pitch " << item.voice.pitch << " speed " << item.voice.speed << " amplitude "
         << item.voice.amplitude << " (" << item.group << ")";
    return text.str();
}

// What a run of the benchmark covers.
struct Plan {
    std::vector<unsigned> seeds;
    unsigned shifts = 0;                 // block offsets per seed
    std::vector<Condition> conditions;   // all of them
    std::vector<std::size_t> chosen;     // those to run
    std::vector<std::size_t> channels;   // the speech channels to run for talk-off
    std::vector<std::size_t> recorded;   // the sets of recorded speech and music to run
    std::vector<SpeechItem> corpus;
    std::vector<SpeechItem> speech;      // all the speech to have in the cache
};

Plan MakePlan(const Options& options, const SpeechCache& cache)
{
    Plan plan;
    // The seeds of the sets never meet: tune 1-8, wide 9-72, report 1001-1008.
    const bool wide = options.set == SeedSet::Wide;
    const unsigned seedCount = (options.quick ? 2 : 8) * (wide ? 8 : 1);
    const unsigned firstSeed = options.set == SeedSet::Report ? 1001 : wide ? 9 : 1;
    for (unsigned s = 0; s < seedCount; ++s) {
        plan.seeds.push_back(firstSeed + s);
    }
    plan.shifts = options.quick ? 2 : 4;
    plan.corpus = CorpusItems(options.set, options.quick);
    plan.conditions = Conditions(cache, plan.corpus);

    bool klatt = false;
    bool corpus = options.corpus;
    for (std::size_t c = 0; c < plan.conditions.size(); ++c) {
        if (Selected(options, plan.conditions[c].name)) {
            plan.chosen.push_back(c);
            klatt = klatt || plan.conditions[c].speech == SpeechUse::HighKlatt;
            corpus = corpus || plan.conditions[c].speech == SpeechUse::Corpus;
        }
    }
    for (std::size_t ch = 0; ch < SpeechChannels().size(); ++ch) {
        if (Selected(options, TalkOffName(ch))) {
            plan.channels.push_back(ch);
            corpus = true;
        }
    }
    for (std::size_t set = 0; set < RecordedSets().size(); ++set) {
        if (Selected(options, RecordedSets()[set].name)) {
            if (RecordedFiles(options.recordings, RecordedSets()[set], options.set, options.quick).empty()) {
                std::cerr << "no " << RecordedSets()[set].folder << " in " << Escaped(options.recordings)
                          << ": run bench/fetch-corpora.sh to add its row\n";
            } else {
                plan.recorded.push_back(set);
            }
        }
    }
    if (corpus) {
        plan.speech = plan.corpus;
    }
    for (unsigned seed : klatt ? plan.seeds : std::vector<unsigned>{}) {
        plan.speech.push_back(HighKlattItem(seed));
    }
    return plan;
}

// Makes the speech that is not in the cache yet, on all threads; "" or why
// it failed.
std::string PrepareSpeech(const Plan& plan, const SpeechCache& cache, const Options& options)
{
    if (plan.speech.empty()) {
        return {};
    }
    std::size_t cached = 0;
    for (const SpeechItem& item : plan.speech) {
        cached += std::filesystem::exists(cache.file(item, SpeechChannels().size() - 1)) ? 1 : 0;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> errors(plan.speech.size());
    ParallelFor(plan.speech.size(), options.jobs, [&](std::size_t i) { errors[i] = cache.prepare(plan.speech[i]); });
    for (const std::string& e : errors) {
        if (!e.empty()) {
            return "cannot make the speech: " + e;
        }
    }
    std::cerr << "speech: " << plan.speech.size() << " items (" << cached << " already made), ready in " << std::fixed
              << std::setprecision(1) << SecondsSince(start) << " s, " << cache.synthesizer() << ", kept in "
              << Escaped(options.cache) << '\n';
    return {};
}

// One run of a condition: a seed and a place in the blocks.
struct Run {
    std::size_t condition;
    unsigned seed;
    double shift;
    std::string sent;
    std::string decoded;
    std::size_t tones = 0;
    std::size_t truth = 0;          // keys whose sending is known
    std::vector<KeyError> errors;   // of their measures
};

std::vector<Run> RunConditions(const Plan& plan, unsigned jobs)
{
    std::vector<Run> runs;
    for (std::size_t c : plan.chosen) {
        for (unsigned seed : plan.seeds) {
            // Offsets a fraction of a block apart, moved a little further by the seed.
            const double jitter = static_cast<double>((seed * 2654435761u) % 1000) / 1000.0;
            for (unsigned k = 0; k < plan.shifts; ++k) {
                runs.push_back(Run{c, seed, (k + jitter) / plan.shifts, {}, {}, 0, 0, {}});
            }
        }
    }
    ParallelFor(runs.size(), jobs, [&](std::size_t i) {
        Run& run = runs[i];
        const Trial trial = plan.conditions[run.condition].make(run.seed, run.shift);
        run.sent = trial.sent;
        run.tones = trial.tones;
        const std::vector<DecodedKey> keys = DecodeSamples(trial.samples, trial.rate);
        run.decoded = KeyString(keys);
        run.truth = trial.truth.size();
        run.errors = MeasureErrors(trial.truth, keys);
    });
    return runs;
}

// The keys decoded from one corpus item in one channel.
struct TalkOff {
    std::size_t item;
    std::size_t channel;
    std::vector<DecodedKey> keys;
    double minutes = 0;
};

std::vector<TalkOff> RunTalkOff(const Plan& plan, const std::vector<std::size_t>& channels, const SpeechCache& cache,
                                unsigned jobs)
{
    std::vector<TalkOff> talks;
    for (std::size_t ch : channels) {
        for (std::size_t item = 0; item < plan.corpus.size(); ++item) {
            talks.push_back(TalkOff{item, ch, {}, 0});
        }
    }
    ParallelFor(talks.size(), jobs, [&](std::size_t i) {
        TalkOff& talk = talks[i];
        const MemorySound sound = cache.load(plan.corpus[talk.item], talk.channel);
        if (!sound.error.empty()) {
            throw std::runtime_error(sound.error + " (remove the file to make it again)");
        }
        talk.keys = DecodeSamples(sound.samples, sound.sampleRate);
        talk.minutes = static_cast<double>(sound.samples.size()) / sound.sampleRate / 60;
    });
    return talks;
}

std::vector<RowResult> Rows(const Plan& plan, const std::vector<Run>& runs, const std::vector<TalkOff>& talks)
{
    std::vector<RowResult> rows;
    for (std::size_t c : plan.chosen) {
        RowResult row;
        row.section = plan.conditions[c].section;
        row.name = plan.conditions[c].name;
        row.reject = plan.conditions[c].reject;
        for (const Run& run : runs) {
            if (run.condition == c) {
                ++row.runs;
                row.keys += row.reject ? run.tones : run.sent.size();
                const std::size_t errors = EditDistance(run.sent, run.decoded);
                row.errors += errors;
                row.exact += errors == 0 ? 1 : 0;
                row.sent += run.truth;
                row.measured += run.errors.size();
                for (const KeyError& e : run.errors) {
                    row.hz.push_back(e.hz);
                    row.db.push_back(e.db);
                    row.twist.push_back(e.twist);
                    row.edge.push_back(e.edgeMs);
                }
            }
        }
        rows.push_back(row);
    }
    for (std::size_t ch : plan.channels) {
        RowResult row;
        row.section = "talk-off: keys decoded from the speech corpus";
        row.name = TalkOffName(ch);
        row.reject = true;
        row.talkOff = true;
        for (const TalkOff& talk : talks) {
            if (talk.channel == ch) {
                ++row.runs;
                row.errors += talk.keys.size();
                row.exact += talk.keys.empty() ? 1 : 0;
                row.minutes += talk.minutes;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

void PrintFailures(const Plan& plan, const std::vector<Run>& runs, const std::vector<TalkOff>& talks)
{
    std::cout << "\nRuns not decoded exactly (offsets in samples at 11,025 Hz):\n";
    for (const Run& run : runs) {
        if (run.sent != run.decoded) {
            std::cout << plan.conditions[run.condition].name << ", seed " << run.seed << ", offset "
                      << std::lround(run.shift * BlockSamples) << ": sent '" << run.sent << "', decoded '"
                      << run.decoded << "'\n";
        }
    }
    for (const TalkOff& talk : talks) {
        if (!talk.keys.empty()) {
            std::cout << TalkOffName(talk.channel) << ", " << Describe(plan.corpus[talk.item]) << ":";
            for (const DecodedKey& key : talk.keys) {
                std::cout << ' ' << key.key << " at " << std::fixed << std::setprecision(2) << key.seconds() << " s";
            }
            std::cout << '\n';
        }
    }
}

// Minutes of speech per voice group, from the talk-off of one channel.
void PrintCorpus(const Plan& plan, const std::vector<TalkOff>& talks)
{
    std::map<std::string, std::pair<std::size_t, double>> groups;
    double total = 0;
    for (const TalkOff& talk : talks) {
        if (talk.channel == talks.front().channel) {
            auto& [items, minutes] = groups[plan.corpus[talk.item].group];
            ++items;
            minutes += talk.minutes;
            total += talk.minutes;
        }
    }
    std::cout << "\nSpeech corpus: " << plan.corpus.size() << " items, each kept as synthesized at 22,050 Hz and "
              << "through G.711 u-law, A-law and GSM 06.10 at 8 kHz\n";
    for (const auto& [group, counts] : groups) {
        std::cout << "  " << std::left << std::setw(28) << group << std::right << std::setw(5) << counts.first
                  << " items " << std::fixed << std::setprecision(1) << std::setw(7) << counts.second << " min\n";
    }
    std::cout << "  " << std::left << std::setw(28) << "all" << std::right << std::setw(5) << plan.corpus.size()
              << " items " << std::setw(7) << total << " min in each channel\n";
}

int Main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << Usage;
        return 0;
    }
    if (!Parse(argc, argv, options, error)) {
        std::cerr << "tonehark_bench_detection: " << error << '\n' << Usage;
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const SpeechCache cache(options.cache);
    const Plan plan = MakePlan(options, cache);
    error = PrepareSpeech(plan, cache, options);
    if (!error.empty()) {
        std::cerr << "tonehark_bench_detection: " << error << '\n';
        return 2;
    }

    std::vector<Run> runs;
    std::vector<TalkOff> talks;
    std::vector<RecordedTalkOff> recorded;
    double conditionSeconds = 0;
    try {
        runs = RunConditions(plan, options.jobs);
        conditionSeconds = SecondsSince(started);
        // The composition needs one channel's lengths even without talk-off rows.
        const bool lengthsOnly = plan.channels.empty() && options.corpus;
        talks = RunTalkOff(plan, lengthsOnly ? std::vector<std::size_t>{0} : plan.channels, cache, options.jobs);
        recorded = RunRecorded(options.recordings, plan.recorded, options.set, options.quick, options.jobs);
    } catch (const std::exception& e) {
        std::cerr << "tonehark_bench_detection: " << e.what() << '\n';
        return 2;
    }

    const char* const setName = options.set == SeedSet::Report ? "report" : options.set == SeedSet::Wide ? "wide" : "tune";
    std::cout << "Detection benchmark, " << setName << " seeds "
              << plan.seeds.front() << "-" << plan.seeds.back() << ", " << plan.shifts << " block offsets each"
              << (options.quick ? " (quick)" : "") << "\n\n";
    std::vector<RowResult> rows = Rows(plan, runs, talks);
    for (const std::size_t set : plan.recorded) {
        rows.push_back(RecordedRow(recorded, set));
    }
    PrintTable(std::cout, rows);
    if (options.failures) {
        PrintFailures(plan, runs, plan.channels.empty() ? std::vector<TalkOff>{} : talks);
        for (const RecordedTalkOff& talk : recorded) {
            if (!talk.keys.empty()) {
                std::cout << RecordedSets()[talk.set].name << ", " << Escaped(talk.file.filename().string()) << ":";
                for (const DecodedKey& key : talk.keys) {
                    std::cout << ' ' << key.key << " at " << std::fixed << std::setprecision(2) << key.seconds() << " s";
                }
                std::cout << '\n';
            }
        }
    }
    if (options.corpus) {
        PrintCorpus(plan, talks);
    }
    std::cerr << "conditions: " << runs.size() << " runs; talk-off: " << talks.size() << " items, "
              << recorded.size() << " recordings; " << std::fixed
              << std::setprecision(1) << SecondsSince(started) << " s in all (" << conditionSeconds
              << " s to the end of the conditions) on " << options.jobs << " threads\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return Main(argc, argv);
}
