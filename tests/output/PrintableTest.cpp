#include "output/Printable.h"

#include <gtest/gtest.h>

namespace tonehark::testing {
namespace {

struct Case {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PrintableTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrintableTest, ShowsTheTextOnOneSafeLine)
{
    EXPECT_EQ(Printable(GetParam().text), GetParam().shown);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTest,
    ::testing::Values(
        Case{"PlainName", "call-1.wav", "call-1.wav"},
        Case{"Utf8PassesAsItIs", "Grüße – 電話 🎵.flac", "Grüße – 電話 🎵.flac"},
        Case{"TerminalTitleAndClearScreen", "esc\x1b]2;PWNED\a\x1b[2Jred.wav", R"(esc\e]2;PWNED\a\e[2Jred.wav)"},
        Case{"LineBreaks", "a\nb\rc\td", R"(a\nb\rc\td)"},
        Case{"OtherControls", "\b\v\f\x01\x1f\x7f"s + '\0', R"(\b\v\f\x01\x1f\x7f\x00)"},
        Case{"BackslashIsEscapedSoNoNameLooksLikeAnother", R"(x\xff.wav)", R"(x\\xff.wav)"},
        Case{"StrayBytes", "x\xff.wav", R"(x\xff.wav)"},
        Case{"Latin1Name", "caf\xe9.wav", R"(caf\xe9.wav)"},
        Case{"C1ControlCharacter", "a\xc2\x9b" "31mb", R"(a\xc2\x9b31mb)"},
        Case{"NoBreakSpaceIsNotAControl", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        Case{"CutSequence", "ab\xe2\x82", R"(ab\xe2\x82)"},
        Case{"StrayContinuationByte", "\x80" "a", R"(\x80a)"},
        Case{"OverlongSlash", "\xc0\xaf", R"(\xc0\xaf)"},
        Case{"OverlongThreeBytes", "\xe0\x80\xaf", R"(\xe0\x80\xaf)"},
        Case{"Surrogate", "\xed\xa0\x80", R"(\xed\xa0\x80)"},
        Case{"AboveUnicode", "\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
        Case{"LargestCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        Case{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonehark::testing
