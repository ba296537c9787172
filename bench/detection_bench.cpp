// The detection benchmark: labelled key sequences made with the tone
// generator, and a speech corpus made with espeak-ng, run through the
// analysis as the decode mode runs a recording. Prints one table: per
// condition the keys sent, the digit errors (edit distance between the keys
// sent and decoded, summed over the runs), the error rate and the runs
// decoded exactly; and the keys falsely decoded from speech (talk-off), as
// synthesized and through phone-line codecs.

#include "bench/DecodeRun.h"
#include "bench/DetectionConditions.h"
#include "bench/DetectionTable.h"
#include "bench/ParallelFor.h"
#include "bench/SpeechCorpus.h"
#include "tones/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tonehark;
using namespace tonehark::bench;

const char* const Usage =
    "usage: tonehark_bench_detection [--seeds tune|report] [--quick] [--filter TEXT]...\n"
    "                                [--failures] [--corpus] [--jobs N] [--cache DIR]\n"
    "  --seeds    the seeds and speech to run: 'tune' to tune the detector on,\n"
    "             'report' (the default) for the figures to report\n"
    "  --quick    2 seeds and 2 block offsets in place of 8 and 4, an eighth of the speech\n"
    "  --filter   only the rows whose name holds TEXT (any case; talk-off rows are\n"
    "             named 'talk-off: ...'); may be given more than once\n"
    "  --failures also print every run that was not decoded exactly\n"
    "  --corpus   also print the speech corpus's composition\n"
    "  --jobs     threads to run on (default: all cores)\n"
    "  --cache    the folder that keeps the generated speech (default: in the build folder)\n";

struct Options {
    SeedSet set = SeedSet::Report;
    bool quick = false;
    std::vector<std::string> filters;
    bool failures = false;
    bool corpus = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string cache = TONEHARK_SPEECH_CACHE;
};

// Options from the command line; false (with a message) when they are wrong.
bool Parse(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return {};
            }
            return argv[++i];
        };
        if (arg == "--seeds") {
            const std::string set = value();
            if (set != "tune" && set != "report") {
                error = error.empty() ? "--seeds takes 'tune' or 'report', not '" + Escaped(set) + "'" : error;
                return false;
            }
            options.set = set == "tune" ? SeedSet::Tune : SeedSet::Report;
        } else if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--filter") {
            options.filters.push_back(value());
        } else if (arg == "--failures") {
            options.failures = true;
        } else if (arg == "--corpus") {
            options.corpus = true;
        } else if (arg == "--jobs") {
            const std::string jobs = value();
            const bool digits = !jobs.empty() && jobs.size() < 4 && jobs.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(jobs) < 1) {
                error = error.empty() ? "--jobs takes a number from 1 to 999, not '" + Escaped(jobs) + "'" : error;
                return false;
            }
            options.jobs = static_cast<unsigned>(std::stoi(jobs));
        } else if (arg == "--cache") {
            options.cache = value();
        } else {
            error = "unknown argument '" + Escaped(arg) + "'";
            return false;
        }
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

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

std::string Describe(const SpeechItem& item)
{
    std::ostringstream text;
    text << item.voice.name << " pitch " << item.voice.pitch << " speed " << item.voice.speed << " amplitude "
         << item.voice.amplitude << " (" << item.group << ")";
    return text.str();
}

// One run of a condition: a seed and a place in the blocks.
struct Run {
    std::size_t condition;
    unsigned seed;
    double shift;
    std::string decoded;
    std::string sent;
    std::size_t tones = 0;
};

struct TalkOff {
    std::size_t item;
    std::size_t channel;
    std::vector<DecodedKey> keys;
    double minutes = 0;
};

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

    // The seeds of the two sets never meet; each seed runs at block offsets
    // a fraction of a block apart, moved a little further by the seed.
    const unsigned seedCount = options.quick ? 2 : 8;
    const unsigned shiftCount = options.quick ? 2 : 4;
    std::vector<unsigned> seeds;
    for (unsigned s = 0; s < seedCount; ++s) {
        seeds.push_back((options.set == SeedSet::Report ? 1001 : 1) + s);
    }
    const auto shiftOf = [&](unsigned seed, unsigned k) {
        const double jitter = static_cast<double>((seed * 2654435761u) % 1000) / 1000.0;
        return (k + jitter) / shiftCount;
    };

    const SpeechCache cache(options.cache);
    const std::vector<SpeechItem> corpus = CorpusItems(options.set, options.quick);
    const std::vector<Condition> conditions = Conditions(cache, corpus);
    std::vector<std::size_t> chosen;
    bool klatt = false;
    bool corpusNeeded = options.corpus;
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        if (Selected(options, conditions[c].name)) {
            chosen.push_back(c);
            klatt = klatt || conditions[c].name.find("klatt") != std::string::npos;
            corpusNeeded = corpusNeeded || conditions[c].name.find("speech") != std::string::npos;
        }
    }
    std::vector<std::size_t> channels;
    for (std::size_t ch = 0; ch < SpeechChannels().size(); ++ch) {
        if (Selected(options, "talk-off: " + SpeechChannels()[ch].name)) {
            channels.push_back(ch);
            corpusNeeded = true;
        }
    }

    // The speech: made once, then kept in the cache.
    std::vector<SpeechItem> toPrepare = corpusNeeded ? corpus : std::vector<SpeechItem>{};
    if (klatt) {
        for (unsigned seed : seeds) {
            toPrepare.push_back(HighKlattItem(seed));
        }
    }
    std::size_t cached = 0;
    for (const SpeechItem& item : toPrepare) {
        cached += std::filesystem::exists(cache.file(item, SpeechChannels().size() - 1)) ? 1 : 0;
    }
    const auto speechStart = std::chrono::steady_clock::now();
    std::vector<std::string> speechErrors(toPrepare.size());
    ParallelFor(toPrepare.size(), options.jobs, [&](std::size_t i) { speechErrors[i] = cache.prepare(toPrepare[i]); });
    for (const std::string& e : speechErrors) {
        if (!e.empty()) {
            std::cerr << "tonehark_bench_detection: cannot make the speech: " << e << '\n';
            return 2;
        }
    }
    if (!toPrepare.empty()) {
        std::cerr << "speech: " << toPrepare.size() << " items (" << cached << " already made), ready in "
                  << std::fixed << std::setprecision(1) << SecondsSince(speechStart) << " s, " << cache.synthesizer()
                  << ", kept in " << Escaped(options.cache) << '\n';
    }

    // The conditions.
    const auto conditionStart = std::chrono::steady_clock::now();
    std::vector<Run> runs;
    for (std::size_t c : chosen) {
        for (unsigned seed : seeds) {
            for (unsigned k = 0; k < shiftCount; ++k) {
                runs.push_back(Run{c, seed, shiftOf(seed, k), {}, {}, 0});
            }
        }
    }
    try {
        ParallelFor(runs.size(), options.jobs, [&](std::size_t i) {
            Run& run = runs[i];
            const Trial trial = conditions[run.condition].make(run.seed, run.shift);
            run.sent = trial.sent;
            run.tones = trial.tones;
            run.decoded = KeyString(DecodeSamples(trial.samples, trial.rate));
        });
    } catch (const std::exception& e) {
        std::cerr << "tonehark_bench_detection: " << e.what() << '\n';
        return 2;
    }
    const double conditionSeconds = SecondsSince(conditionStart);

    // Talk-off: every item in every channel chosen.
    const auto talkStart = std::chrono::steady_clock::now();
    std::vector<TalkOff> talks;
    const bool talking = !channels.empty() || options.corpus;
    for (std::size_t ch : channels.empty() && options.corpus ? std::vector<std::size_t>{0} : channels) {
        for (std::size_t item = 0; item < corpus.size(); ++item) {
            talks.push_back(TalkOff{item, ch, {}, 0});
        }
    }
    try {
        ParallelFor(talks.size(), options.jobs, [&](std::size_t i) {
            TalkOff& talk = talks[i];
            const MemorySound sound = cache.load(corpus[talk.item], talk.channel);
            if (!sound.error.empty()) {
                throw std::runtime_error(sound.error + " (remove the file to make it again)");
            }
            talk.keys = DecodeSamples(sound.samples, sound.sampleRate);
            talk.minutes = static_cast<double>(sound.samples.size()) / sound.sampleRate / 60;
        });
    } catch (const std::exception& e) {
        std::cerr << "tonehark_bench_detection: " << e.what() << '\n';
        return 2;
    }
    const double talkSeconds = SecondsSince(talkStart);

    // The table.
    std::vector<RowResult> rows;
    for (std::size_t c : chosen) {
        RowResult row;
        row.section = conditions[c].section;
        row.name = conditions[c].name;
        row.reject = conditions[c].reject;
        for (const Run& run : runs) {
            if (run.condition != c) {
                continue;
            }
            ++row.runs;
            row.keys += row.reject ? run.tones : run.sent.size();
            const std::size_t errors = EditDistance(run.sent, run.decoded);
            row.errors += errors;
            row.exact += errors == 0 ? 1 : 0;
        }
        rows.push_back(row);
    }
    for (std::size_t ch : channels) {
        RowResult row;
        row.section = "talk-off: keys decoded from speech";
        row.name = "talk-off: " + SpeechChannels()[ch].name;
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
    std::cout << "Detection benchmark, " << (options.set == SeedSet::Report ? "report" : "tune") << " seeds "
              << seeds.front() << "-" << seeds.back() << " at " << shiftCount << " block offsets each"
              << (options.quick ? " (quick)" : "") << "\n\n";
    PrintTable(std::cout, rows);

    if (options.failures) {
        std::cout << "\nRuns not decoded exactly:\n";
        for (const Run& run : runs) {
            if (run.sent != run.decoded) {
                std::cout << conditions[run.condition].name << ", seed " << run.seed << ", offset "
                          << std::lround(run.shift * 512) << ": sent '" << run.sent << "', decoded '" << run.decoded
                          << "'\n";
            }
        }
        for (const TalkOff& talk : talks) {
            if (!talk.keys.empty() && std::find(channels.begin(), channels.end(), talk.channel) != channels.end()) {
                std::cout << "talk-off: " << SpeechChannels()[talk.channel].name << ", " << Describe(corpus[talk.item])
                          << ":";
                for (const DecodedKey& key : talk.keys) {
                    std::cout << ' ' << key.key << " at " << std::fixed << std::setprecision(2) << key.seconds() << " s";
                }
                std::cout << '\n';
            }
        }
    }

    if (options.corpus && talking) {
        std::map<std::string, std::pair<std::size_t, double>> groups;
        double total = 0;
        for (const TalkOff& talk : talks) {
            if (talk.channel == talks.front().channel) {
                auto& [items, minutes] = groups[corpus[talk.item].group];
                ++items;
                minutes += talk.minutes;
                total += talk.minutes;
            }
        }
        std::cout << "\nSpeech corpus (" << corpus.size() << " items, each kept as synthesized at 22,050 Hz and "
                  << "through G.711 u-law, A-law and GSM 06.10 at 8 kHz):\n";
        for (const auto& [group, counts] : groups) {
            std::cout << "  " << std::left << std::setw(28) << group << std::right << std::setw(5) << counts.first
                      << " items " << std::fixed << std::setprecision(1) << std::setw(7) << counts.second << " min\n";
        }
        std::cout << "  " << std::left << std::setw(28) << "all" << std::right << std::setw(5) << corpus.size()
                  << " items " << std::setw(7) << total << " min per channel\n";
    }

    std::cerr << "conditions: " << runs.size() << " runs in " << std::fixed << std::setprecision(1) << conditionSeconds
              << " s; talk-off: " << talks.size() << " items in " << talkSeconds << " s; all in "
              << SecondsSince(started) << " s on " << options.jobs << " threads\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return Main(argc, argv);
}
