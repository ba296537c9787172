/*
 * Builds, once per process, a word list from the prose below followed by the listed licence texts,
 * and slices it into texts that wrap round its end. The pool is a function-local static, so first
 * use from several threads still builds it only once.
 */
#include "bench/SpeechTexts.h"

#include <fstream>
#include <sstream>

namespace tonehark::bench {

namespace {

// Split on whitespace only, so punctuation stays on its word: "Hello," is one word.
const char* const OwnProse = R"(
Hello, you have reached the accounts office. All of our staff are busy at the
moment, so please stay on the line, or leave your name and number after the
tone and we will call you back as soon as we can. Thank you for waiting.
Good morning, this is Margaret from the surgery. I am ringing about your
appointment on Thursday the twenty third at half past ten. If that no longer
suits you, call us on oh one six three, four nine two, seven seven eight one.
Hi, it's me. I'm on the train and the signal keeps dropping out, so I'll be
quick. The meeting moved to three o'clock, room fourteen on the second floor.
Could you bring the printed figures for March and April? See you there.
Welcome to the service line. For billing, press one. For technical support,
press two. To report a fault on your line, press three. For anything else,
please hold and an operator will answer your call. Calls may be recorded.
Yes, hello? Can you hear me now? I said the parcel was left at number
eighty seven, not seventy eight. The driver signed for it at five past six.
Whiskey, tango, foxtrot. Alpha, bravo, charlie, delta, echo. Nine, niner,
zero, one, two, three, four, five, six, seven, eight. Over and out.
The weather for tonight: cloudy at first, with rain spreading from the west
after midnight. Lows of four to six degrees. Tomorrow, bright spells and
scattered showers, some heavy and thundery in the afternoon, with highs of
fourteen. Winds light and variable, freshening later near the coast.
Please listen carefully, as our options have changed. Say or enter your
account number, followed by the hash key. I'm sorry, I didn't catch that.
Let's try again. Say or enter your sixteen digit account number now.
Well, I don't know what to tell you. We waited for an hour and a half and
nobody came, so in the end we went home. Mother was furious, of course, and
the children were tired and hungry. Maybe next week will go better, who knows.
)";

// Read from /usr/share/common-licenses in this order; a missing file adds no words and raises no
// error, so the pool then differs between machines.
const char* const Licences[] = {"GPL-3", "Apache-2.0", "MPL-2.0", "Artistic", "LGPL-2.1", "GFDL-1.3", "CC0-1.0"};

void AddWords(std::istream& in, std::vector<std::string>& words)
{
    std::string word;
    // Ends at end of file, and at once for a stream that never opened.
    while (in >> word) {
        words.push_back(word);
    }
}

}  // namespace

const std::vector<std::string>& TextPool()
{
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> words;
        std::istringstream own(OwnProse);
        AddWords(own, words);
        for (const char* name : Licences) {
            std::ifstream file(std::string("/usr/share/common-licenses/") + name);
            AddWords(file, words);
        }
        return words;
    }();
    return pool;
}

std::string PoolText(std::size_t first, std::size_t count)
{
    const std::vector<std::string>& pool = TextPool();
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        // The pool is never empty, since the prose always adds words, so the modulo is defined;
        // with 1,000 words, first 998 and count 4 give words 998, 999, 0 and 1, and a count of 0
        // gives an empty string.
        text += pool[(first + i) % pool.size()];
    }
    return text;
}

}  // namespace tonehark::bench
