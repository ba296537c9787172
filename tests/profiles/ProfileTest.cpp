// The standards' profiles: a profile file read, or refused in one line that
// names the file, the line and the fault; each rule's limits, inclusive, at
// their edges; the standard profiles found by name where the build put them,
// each limit citing its source.

#include "profiles/Profile.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tonehark::testing {
namespace {

// A key that every rule below takes.
KeyFigures Middling()
{
    KeyFigures f;
    f.key = '5';
    f.toneMs = 60;
    f.pauseMs = 80;
    f.lowHz = 770;
    f.highHz = 1336;
    f.lowDbfs = -12;
    f.highDbfs = -10;
    f.lowDbm0 = -12 + FullScaleDbm0;
    f.highDbm0 = -10 + FullScaleDbm0;
    f.twistDb = 2;
    f.snrDb = 30;
    return f;
}

Profile Parsed(const std::string& text)
{
    const ProfileRead read = ParseProfile(text, "test.profile");
    EXPECT_EQ(read.error, "");
    return read.profile.value_or(Profile{});
}

struct RuleEdge {
    const char* name;
    const char* rule;                        // the profile's line
    void (*set)(KeyFigures&, double value);  // puts a value into the key
    double edge;                             // a limit, which passes
    double beyond;                           // just past it, which fails
    std::vector<std::string> faults;         // that it fails with
};

void PrintTo(const RuleEdge& e, std::ostream* os)
{
    *os << e.name;
}

class RuleEdges : public ::testing::TestWithParam<RuleEdge> {};

TEST_P(RuleEdges, TheLimitPassesAndJustBeyondFails)
{
    const RuleEdge& e = GetParam();
    const Profile profile = Parsed(std::string(e.rule) + "\n");
    KeyFigures key = Middling();
    e.set(key, e.edge);
    const ProfileVerdict at = Judge(profile, key);
    EXPECT_TRUE(at.pass);
    EXPECT_TRUE(at.faults.empty());
    e.set(key, e.beyond);
    const ProfileVerdict past = Judge(profile, key);
    EXPECT_FALSE(past.pass);
    EXPECT_EQ(past.faults, e.faults);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleEdges,
    ::testing::Values(
        RuleEdge{"LowToneAbove", "frequency -1.5 1.5", [](KeyFigures& k, double v) { k.lowError = v; }, 1.5, 1.51,
                 {"low_frequency"}},
        RuleEdge{"HighToneBelow", "frequency -1.5 1.5", [](KeyFigures& k, double v) { k.highError = v; }, -1.5, -1.51,
                 {"high_frequency"}},
        RuleEdge{"LowLevelTooQuiet", "level -22 -5", [](KeyFigures& k, double v) { k.lowDbm0 = v; }, -22, -22.01,
                 {"low_level"}},
        RuleEdge{"HighLevelTooLoud", "level -22 -5", [](KeyFigures& k, double v) { k.highDbm0 = v; }, -5, -4.99,
                 {"high_level"}},
        RuleEdge{"NormalTwist", "twist -8 4", [](KeyFigures& k, double v) { k.twistDb = v; }, -8, -8.01, {"twist"}},
        RuleEdge{"ReverseTwist", "twist -8 4", [](KeyFigures& k, double v) { k.twistDb = v; }, 4, 4.01, {"twist"}},
        RuleEdge{"ShortTone", "tone 40 -", [](KeyFigures& k, double v) { k.toneMs = v; }, 40, 39.99, {"tone"}},
        RuleEdge{"ShortPause", "pause 70 -", [](KeyFigures& k, double v) { k.pauseMs = v; }, 70, 69.99, {"pause"}},
        RuleEdge{"Noisy", "snr 15 -", [](KeyFigures& k, double v) { k.snrDb = v; }, 15, 14.99, {"snr"}},
        // Both tones off: both faults, low first.
        RuleEdge{"BothTones", "frequency - 1", [](KeyFigures& k, double v) { k.lowError = k.highError = v; }, 1, 1.2,
                 {"low_frequency", "high_frequency"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileTest, AKeyWithoutAPauseIsNotJudgedOnIt)
{
    const Profile profile = Parsed("pause 70 -\n");
    KeyFigures first = Middling();
    first.pauseMs.reset();
    EXPECT_TRUE(Judge(profile, first).pass);
}

TEST(ProfileTest, ReadsRulesTitleAndCommentsOfAnyLayout)
{
    const Profile profile = Parsed("# a comment\r\n\ttitle   My exchange  # its name\n\n"
                                   "frequency\t-2  +2.5 # percent\ntone 40 -\r\n");
    EXPECT_EQ(profile.title, "My exchange");
    ASSERT_TRUE(profile.limits[static_cast<std::size_t>(ProfileRule::Frequency)]);
    EXPECT_EQ(profile.limits[static_cast<std::size_t>(ProfileRule::Frequency)]->least, -2);
    EXPECT_EQ(profile.limits[static_cast<std::size_t>(ProfileRule::Frequency)]->most, 2.5);
    EXPECT_EQ(profile.limits[static_cast<std::size_t>(ProfileRule::Tone)]->least, 40);
    EXPECT_FALSE(profile.limits[static_cast<std::size_t>(ProfileRule::Tone)]->most);
    EXPECT_FALSE(profile.limits[static_cast<std::size_t>(ProfileRule::Level)]);
    // Without a title, its name.
    EXPECT_EQ(Parsed("tone 40 -\n").title, "test.profile");
}

struct Malformed {
    const char* name;
    std::string text;
    std::string error;
};

void PrintTo(const Malformed& m, std::ostream* os)
{
    *os << m.name;
}

class MalformedProfiles : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedProfiles, AreOneLineThatNamesTheFaultAndItsLine)
{
    TempFolder folder;
    const std::string path = (folder / "mine.profile").string();
    std::ofstream(path, std::ios::binary) << GetParam().text;
    const ProfileRead read = ReadProfile(path);
    EXPECT_FALSE(read.profile);
    EXPECT_EQ(read.error, path + GetParam().error);
    EXPECT_EQ(read.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedProfiles,
    ::testing::Values(
        Malformed{"UnknownRule", "tone 40 -\nfrequence -1 1\n",
                  ":2: unknown rule 'frequence' (the rules are frequency, level, twist, tone, pause, snr, and title)"},
        Malformed{"NotANumber", "title T\nlevel fast -3\n", ":2: 'fast' is not a number (nor '-' for none)"},
        Malformed{"CommaDecimal", "twist -8 4,5\n", ":1: '4,5' is not a number (nor '-' for none)"},
        Malformed{"OneLimitOnly", "tone 40\n", ":1: tone takes the least value and the most, '-' for none"},
        Malformed{"ThreeLimits", "tone 40 - 50\n", ":1: tone takes the least value and the most, '-' for none"},
        Malformed{"Twice", "tone 40 -\ntone 50 -\n", ":2: tone is given twice"},
        Malformed{"NoLimit", "snr - -\n", ":1: snr sets no limit"},
        Malformed{"Reversed", "level -5 -22\n", ":1: the least level (-5) is more than the most (-22)"},
        Malformed{"EmptyTitle", "title   # none\n", ":1: title without a title"},
        Malformed{"NoRule", "# only a comment\ntitle Nothing\n",
                  ": holds no rule (the rules are frequency, level, twist, tone, pause, snr)"},
        Malformed{"Empty", "", ": holds no rule (the rules are frequency, level, twist, tone, pause, snr)"},
        Malformed{"Binary", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9), ": holds a NUL byte: not a profile's text"},
        Malformed{"ControlCharacter", "tone 40 -\n\x1b[31mlevel -1 1\n", ":2: holds a control character: not a profile's text"},
        Malformed{"TooLarge", std::string(MostProfileBytes + 1, '#'), ": larger than 64 KiB: not a profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileTest, AFileThatCannotBeReadSaysWhy)
{
    TempFolder folder;
    EXPECT_EQ(ReadProfile((folder / "gone.profile").string()).error,
              (folder / "gone.profile").string() + ": No such file or directory");
    EXPECT_EQ(ReadProfile(folder.path().string()).error, folder.path().string() + ": is a folder, not a profile");
}

TEST(ProfileTest, ANameIsAStandardProfileAndAPathAFile)
{
    TempFolder folder;
    std::ofstream(folder / "mine.profile") << "tone 40 -\n";
    const std::vector<std::string> folders{TONEHARK_BUILD_PROFILES};
    EXPECT_EQ(ProfileNames(folders), (std::vector<std::string>{"as-ca-s002", "itu-q24"}));
    const ProfileRead standard = FindProfile("itu-q24", folders);
    ASSERT_TRUE(standard.profile) << standard.error;
    EXPECT_EQ(standard.profile->name, "itu-q24");
    const ProfileRead file = FindProfile((folder / "mine.profile").string(), folders);
    ASSERT_TRUE(file.profile) << file.error;
    EXPECT_EQ(file.profile->name, (folder / "mine.profile").string());
    // A name of none of them says which there are.
    EXPECT_EQ(FindProfile("q24", folders).error,
              "no profile called 'q24': the profiles are as-ca-s002, itu-q24 (or give a profile file)");
    EXPECT_EQ(FindProfile("q24", {}).error, "no profile called 'q24': none is installed (or give a profile file)");
    // A file that is not there is a file all the same.
    EXPECT_EQ(FindProfile("./q24", folders).error, "./q24: No such file or directory");
}

// The standard profiles: each reads, each of its limits is as its comments
// cite it, and every rule line has a source beside or above it.
TEST(ProfileTest, TheStandardProfilesHoldTheirCitedLimits)
{
    const std::vector<std::string> folders{TONEHARK_SOURCE_PROFILES};
    const ProfileRead q24 = FindProfile("itu-q24", folders);
    ASSERT_TRUE(q24.profile) << q24.error;
    const auto limits = [](const Profile& p, ProfileRule rule) { return p.limits[static_cast<std::size_t>(rule)]; };
    EXPECT_EQ(limits(*q24.profile, ProfileRule::Frequency)->most, 1.5);
    EXPECT_EQ(limits(*q24.profile, ProfileRule::Twist)->least, -8);
    EXPECT_EQ(limits(*q24.profile, ProfileRule::Twist)->most, 4);
    EXPECT_EQ(limits(*q24.profile, ProfileRule::Tone)->least, 40);
    EXPECT_FALSE(limits(*q24.profile, ProfileRule::Pause));  // not verified: not judged
    const ProfileRead s002 = FindProfile("as-ca-s002", folders);
    ASSERT_TRUE(s002.profile) << s002.error;
    EXPECT_EQ(limits(*s002.profile, ProfileRule::Level)->least, -22);
    EXPECT_EQ(limits(*s002.profile, ProfileRule::Level)->most, -5);
    EXPECT_EQ(limits(*s002.profile, ProfileRule::Twist)->least, 0);
    EXPECT_EQ(limits(*s002.profile, ProfileRule::Pause)->least, 70);
    for (const char* name : {"itu-q24", "as-ca-s002"}) {
        std::ifstream in(std::string(TONEHARK_SOURCE_PROFILES) + "/" + name + ".profile");
        std::string line, comment;
        while (std::getline(in, line)) {
            if (line.starts_with("#")) {
                comment += line;
            } else if (!line.empty() && !line.starts_with("title")) {
                EXPECT_NE(comment.find_first_of("0123456789"), std::string::npos)
                    << name << ": no clause or source before '" << line << "'";
                comment.clear();
            }
        }
    }
}

}  // namespace
}  // namespace tonehark::testing
