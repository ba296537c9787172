#include "bench/DetectionOptions.h"

#include "tones/ChildProcess.h"

namespace tonehark::bench {

const char* const Usage =
    "usage: tonehark_bench_detection [--seeds tune|wide|report] [--quick] [--filter TEXT]...\n"
    "                                [--failures] [--corpus] [--jobs N] [--cache DIR]\n"
    "                                [--recordings DIR]\n"
    "  --seeds    the seeds and speech to run: 'tune' to tune the detector on,\n"
    "             'wide' to check the tuning on 64 other seeds and two other sets of\n"
    "             voices (the tuning half of the recordings), 'report' (the default)\n"
    "             for the figures to report\n"
    "  --quick    2 seeds and 2 block offsets in place of 8 and 4, an eighth of the speech\n"
    "  --filter   only the rows whose name holds TEXT (any case; talk-off rows are\n"
    "             named 'talk-off: ...'); may be given more than once\n"
    "  --failures also print every run that was not decoded exactly\n"
    "  --corpus   also print the speech corpus's composition\n"
    "  --jobs     threads to run on (default: all cores)\n"
    "  --cache    the folder that keeps the generated speech (default: in the build folder)\n"
    "  --recordings  the folder of recorded speech and music that bench/fetch-corpora.sh\n"
    "             fills (default: in the build folder); without it, those rows are left out\n";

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
            if (set != "tune" && set != "wide" && set != "report") {
                error = error.empty() ? "--seeds takes 'tune', 'wide' or 'report', not '" + Escaped(set) + "'" : error;
                return false;
            }
            options.set = set == "tune" ? SeedSet::Tune : set == "wide" ? SeedSet::Wide : SeedSet::Report;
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
        } else if (arg == "--recordings") {
            options.recordings = value();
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

}  // namespace tonehark::bench
