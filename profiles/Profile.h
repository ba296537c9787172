#pragma once

// A standard's limits for keys, as a profile file gives them, and the
// judgement of a key against them.
//
// A profile file is text, a rule a line: the rule's name, the least value
// and the most that it allows ("-" where it sets none), and, after a "#",
// anything (where each limit comes from). Lines that are empty or only a
// comment are left out; "title" gives the profile's title for people:
//
//   title   Receiver acceptance, ITU-T Q.24
//   frequency  -1.5  1.5   # each tone's deviation from nominal, percent
//   level      -25   0     # each tone's level, dBm0
//   twist      -8    4     # the high tone's level less the low tone's, dB
//   tone       40    -     # the tones' length, ms
//   pause      40    -     # the silence before a key, ms
//   snr        15    -     # the tones against all else in 300-3400 Hz, dB

#include "profiles/KeyFigures.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

enum class ProfileRule { Frequency, Level, Twist, Tone, Pause, Snr };
inline constexpr std::size_t ProfileRuleCount = 6;

// A rule's name in a profile file ("frequency" ...).
const char* ProfileRuleName(ProfileRule rule);

struct Limits {
    std::optional<double> least;
    std::optional<double> most;
};

struct Profile {
    std::string name;   // as given: a standard profile's name, or a file's
    std::string title;  // the file's title line; the name where it has none
    std::array<std::optional<Limits>, ProfileRuleCount> limits{};
};

// A profile, or why there is none: one line that names the file, the line
// and what is wrong ("q24.profile:3: 'fast' is not a number").
struct ProfileRead {
    std::optional<Profile> profile;
    std::string error;
};

// The profile that `text` holds; `file` names it in errors and is its name.
ProfileRead ParseProfile(const std::string& text, const std::string& file);

// Largest profile file read: a profile is a few lines.
inline constexpr std::size_t MostProfileBytes = 64 * 1024;

// The profile in the file at `path`.
ProfileRead ReadProfile(const std::string& path);

// The profile that the command line names: a file where `given` names one
// (it holds a "/", ends in ".profile" or is a file here), or else the
// standard profile of that name, NAME.profile in the first of `folders`
// that holds it.
ProfileRead FindProfile(const std::string& given, const std::vector<std::string>& folders);

// The names of the standard profiles in `folders`, sorted.
std::vector<std::string> ProfileNames(const std::vector<std::string>& folders);

// The folders where the standard profiles are looked for: where they are
// installed beside the running program, or, run from the build tree, where
// the build put them.
std::vector<std::string> ProfileFolders();

// How a key fares against a profile: pass, or the rules it failed, by
// name ("low_frequency", "high_frequency", "low_level", "high_level",
// "twist", "tone", "pause", "snr"). A key whose pause is not known (the
// first of its channel) is not judged on it.
struct ProfileVerdict {
    bool pass = true;
    std::vector<std::string> faults;
};
ProfileVerdict Judge(const Profile& profile, const KeyFigures& key);

}  // namespace tonehark
