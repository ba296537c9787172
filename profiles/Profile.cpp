#include "profiles/Profile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace tonehark {

namespace {

namespace fs = std::filesystem;

const std::array<const char*, ProfileRuleCount> RuleNames{"frequency", "level", "twist", "tone", "pause", "snr"};

const char* const ProfileExtension = ".profile";

std::string RuleList()
{
    std::string list;
    for (const char* name : RuleNames) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// A limit: a decimal number ("-1.5", "+4", "40"), or "-" for none.
std::optional<std::optional<double>> Value(const std::string& word)
{
    if (word == "-") {
        return std::optional<double>();
    }
    const std::string digits = !word.empty() && word[0] == '+' ? word.substr(1) : word;
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
    if (digits.empty() || error != std::errc() || at != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return std::optional<double>(value);
}

std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

bool Within(double value, const Limits& limits)
{
    return (!limits.least || value >= *limits.least) && (!limits.most || value <= *limits.most);
}

}  // namespace

const char* ProfileRuleName(ProfileRule rule)
{
    return RuleNames[static_cast<std::size_t>(rule)];
}

ProfileRead ParseProfile(const std::string& text, const std::string& file)
{
    ProfileRead read;
    Profile profile;
    profile.name = file;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool anyRule = false;
    const auto fault = [&](const std::string& what) {
        read.error = file + ":" + std::to_string(number) + ": " + what;
        return read;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::any_of(line.begin(), line.end(), [](char c) { return c != '\t' && static_cast<unsigned char>(c) < 0x20; })) {
            return fault("holds a control character: not a profile's text");
        }
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        const std::vector<std::string> word{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (word.empty()) continue;
        if (word[0] == "title") {
            const std::size_t from = line.find_first_not_of(" \t", line.find("title") + 5);
            const std::size_t to = line.find_last_not_of(" \t");
            if (from == std::string::npos) return fault("title without a title");
            profile.title = line.substr(from, to - from + 1);
            continue;
        }
        const auto known = std::find(RuleNames.begin(), RuleNames.end(), word[0]);
        if (known == RuleNames.end()) {
            return fault("unknown rule '" + word[0] + "' (the rules are " + RuleList() + ", and title)");
        }
        const auto rule = static_cast<std::size_t>(known - RuleNames.begin());
        if (word.size() != 3) {
            return fault(word[0] + " takes the least value and the most, '-' for none");
        }
        if (profile.limits[rule]) {
            return fault(word[0] + " is given twice");
        }
        Limits limits;
        for (std::size_t i = 1; i < 3; ++i) {
            const auto value = Value(word[i]);
            if (!value) return fault("'" + word[i] + "' is not a number (nor '-' for none)");
            (i == 1 ? limits.least : limits.most) = *value;
        }
        if (!limits.least && !limits.most) {
            return fault(word[0] + " sets no limit");
        }
        if (limits.least && limits.most && *limits.least > *limits.most) {
            return fault("the least " + word[0] + " (" + Number(*limits.least) + ") is more than the most (" +
                         Number(*limits.most) + ")");
        }
        profile.limits[rule] = limits;
        anyRule = true;
    }
    if (!anyRule) {
        read.error = file + ": holds no rule (the rules are " + RuleList() + ")";
        return read;
    }
    if (profile.title.empty()) profile.title = profile.name;
    read.profile = profile;
    return read;
}

ProfileRead ReadProfile(const std::string& path)
{
    ProfileRead read;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        read.error = path + ": is a folder, not a profile";
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        read.error = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
        return read;
    }
    std::string text(MostProfileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        read.error = path + ": cannot be read";
        return read;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MostProfileBytes) {
        read.error = path + ": larger than " + std::to_string(MostProfileBytes / 1024) + " KiB: not a profile";
        return read;
    }
    if (text.find('\0') != std::string::npos) {
        read.error = path + ": holds a NUL byte: not a profile's text";
        return read;
    }
    return ParseProfile(text, path);
}

std::vector<std::string> ProfileNames(const std::vector<std::string>& folders)
{
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const fs::path file = it->path();
            if (file.extension() == ProfileExtension) names.insert(file.stem().string());
        }
    }
    return {names.begin(), names.end()};
}

ProfileRead FindProfile(const std::string& given, const std::vector<std::string>& folders)
{
    std::error_code error;
    const bool file = given.find('/') != std::string::npos || given.ends_with(ProfileExtension) ||
                      fs::is_regular_file(given, error);
    if (file) {
        return ReadProfile(given);
    }
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder) / (given + ProfileExtension);
        if (fs::exists(path, error)) {
            ProfileRead read = ReadProfile(path.string());
            if (read.profile) read.profile->name = given;
            return read;
        }
    }
    std::string names;
    for (const std::string& name : ProfileNames(folders)) {
        names += (names.empty() ? "" : ", ") + name;
    }
    ProfileRead read;
    read.error = "no profile called '" + given + "'" +
                 (names.empty() ? std::string(": none is installed") : ": the profiles are " + names) +
                 " (or give a profile file)";
    return read;
}

std::vector<std::string> ProfileFolders()
{
    std::vector<std::string> folders;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const auto add = [&](const fs::path& folder) {
        std::error_code missing;
        const fs::path found = fs::canonical(folder, missing);
        if (!missing && fs::is_directory(found, missing) &&
            std::find(folders.begin(), folders.end(), found.string()) == folders.end()) {
            folders.push_back(found.string());
        }
    };
    if (!error) {
        // The command line's folder (bin/, or the build tree's program/),
        // then the window program's own.
        add(self.parent_path() / TONEHARK_PROFILES_FROM_BINARY);
        add(self.parent_path() / TONEHARK_PROFILES_FROM_WINDOW);
    }
    add(TONEHARK_PROFILES_INSTALLED);
    return folders;
}

ProfileVerdict Judge(const Profile& profile, const KeyFigures& key)
{
    ProfileVerdict verdict;
    const auto check = [&](ProfileRule rule, double value, const char* fault) {
        const std::optional<Limits>& limits = profile.limits[static_cast<std::size_t>(rule)];
        if (limits && !Within(value, *limits)) {
            verdict.pass = false;
            verdict.faults.emplace_back(fault);
        }
    };
    check(ProfileRule::Frequency, key.lowError, "low_frequency");
    check(ProfileRule::Frequency, key.highError, "high_frequency");
    check(ProfileRule::Level, key.lowDbm0, "low_level");
    check(ProfileRule::Level, key.highDbm0, "high_level");
    check(ProfileRule::Twist, key.twistDb, "twist");
    check(ProfileRule::Tone, key.toneMs, "tone");
    if (key.pauseMs) {
        check(ProfileRule::Pause, *key.pauseMs, "pause");
    }
    check(ProfileRule::Snr, key.snrDb, "snr");
    return verdict;
}

}  // namespace tonehark
