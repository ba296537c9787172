/*
 * Finds the Ogg files of each recorded set, decodes them in parallel and sums the keys found in
 * one set into a table row. RunRecorded lists files through RecordedFiles and fills one
 * RecordedTalkOff per file on a worker thread; RecordedRow then adds up the entries of one set.
 */
#include "bench/RecordedCorpus.h"

#include "bench/DecodeRun.h"
#include "bench/ParallelFor.h"
#include "tones/ChildProcess.h"
#include "tones/MemorySound.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tonehark::bench {

namespace fs = std::filesystem;

const std::vector<RecordedSet>& RecordedSets()
{
    static const std::vector<RecordedSet> sets = {
        {"talk-off: narrator's speech (Debian warzone2100-data)", "narrator"},
        {"talk-off: orchestral music (Debian wesnoth-1.16-music)", "music"},
    };
    return sets;
}

std::vector<fs::path> RecordedFiles(const fs::path& corpus, const RecordedSet& set, SeedSet seeds, bool quick)
{
    std::vector<fs::path> all;
    std::error_code failed;
    // Iteration stops at the first error, so a missing folder yields an empty list rather than an
    // exception.
    for (fs::recursive_directory_iterator it(corpus / set.folder, failed), end; !failed && it != end;
         it.increment(failed)) {
        if (it->is_regular_file() && it->path().extension() == ".ogg") {
            all.push_back(it->path());
        }
    }
    std::sort(all.begin(), all.end());
    std::vector<fs::path> chosen;
    // The wide set checks the tuning half on more seeds; the report half stays apart.
    const std::size_t first = seeds == SeedSet::Report ? 1 : 0;
    // With 20 sorted files, Report takes indices 1, 3, ..., 19 and the other seed sets 0, 2, ...,
    // 18; quick steps by 8, giving 1, 9, 17 for Report.
    for (std::size_t i = first; i < all.size(); i += quick ? 8 : 2) {
        chosen.push_back(all[i]);
    }
    return chosen;
}

std::vector<RecordedTalkOff> RunRecorded(const fs::path& corpus, const std::vector<std::size_t>& sets, SeedSet seeds,
                                         bool quick, unsigned jobs)
{
    std::vector<RecordedTalkOff> talks;
    for (const std::size_t set : sets) {
        for (const fs::path& file : RecordedFiles(corpus, RecordedSets()[set], seeds, quick)) {
            talks.push_back(RecordedTalkOff{file, set, {}, 0});
        }
    }
    // The longest first, so that the threads end together.
    std::vector<std::size_t> order(talks.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // File size stands in for length; fs::file_size throws if a listed file has since gone.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return fs::file_size(talks[a].file) > fs::file_size(talks[b].file); });
    // Each call writes only its own element of talks, so the workers share nothing mutable; the
    // first exception reaches the caller after every thread has ended.
    ParallelFor(talks.size(), jobs, [&](std::size_t i) {
        RecordedTalkOff& talk = talks[order[i]];
        std::ifstream in(talk.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const MemorySound sound = ReadSound(bytes);
        if (!sound.error.empty() || sound.sampleRate <= 0) {
            throw std::runtime_error(Escaped(talk.file.string()) + ": " + sound.error);
        }
        talk.keys = DecodeSamples(sound.samples, sound.sampleRate);
        // For example, 1,323,000 samples at 44,100 Hz gives 0.5 minutes.
        talk.minutes = static_cast<double>(sound.samples.size()) / sound.sampleRate / 60;
    });
    return talks;
}

RowResult RecordedRow(const std::vector<RecordedTalkOff>& talks, std::size_t set)
{
    RowResult row;
    row.section = "talk-off: keys decoded from recorded speech and music";
    row.name = RecordedSets()[set].name;
    row.reject = true;
    row.talkOff = true;
    // Recorded sets carry no keys, so every decoded key counts as an error and a file is exact
    // only when nothing was decoded from it.
    for (const RecordedTalkOff& talk : talks) {
        if (talk.set == set) {
            ++row.runs;
            row.errors += talk.keys.size();
            row.exact += talk.keys.empty() ? 1 : 0;
            row.minutes += talk.minutes;
        }
    }
    return row;
}

}  // namespace tonehark::bench
