#pragma once

// The detection benchmark's command line.

#include "bench/SpeechCorpus.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tonehark::bench {

// What the benchmark takes, for --help and wrong arguments.
extern const char* const Usage;

// The defaults are the build folder's speech cache and recordings.
struct Options {
    SeedSet set = SeedSet::Report;
    bool quick = false;
    std::vector<std::string> filters;
    bool failures = false;
    bool corpus = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string cache = TONEHARK_SPEECH_CACHE;
    std::string recordings = TONEHARK_RECORDED_CORPUS;
};

// Options from the command line; false (with a message) when they are wrong.
bool Parse(int argc, char** argv, Options& options, std::string& error);

}  // namespace tonehark::bench
