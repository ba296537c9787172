/*
 * Tests speech synthesis. Speak turns text, a Voice and a sample rate, with an optional time
 * limit, into a SpeechSound holding samples or an error, and its messages show that it runs
 * espeak-ng. The tests cover the rate and the voice settings, refusal of text that is too long,
 * time-outs, the fixed SpeechSample, the version text, and SpeechGain, which scales speech to lie
 * a set number of dB below two tones. Rms provides a loudness check that rules out silent output.
 */
#include "tones/Speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

// Square root of the mean square; for a sine of peak a it is a divided by the square root of 2.
double Rms(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(SpeechTest, SpeaksTextAtTheRateAskedFor)
{
    Voice voice;
    voice.name = "en+f3";
    // The same text spoken at two rates must last equally long, so the sample counts stand in the
    // ratio 8000/11025, about 0.7256, within 0.001.
    const SpeechSound at11k = Speak("one two three four", voice, 11025);
    const SpeechSound at8k = Speak("one two three four", voice, 8000);
    ASSERT_EQ(at11k.error, "");
    ASSERT_EQ(at8k.error, "");
    // At 11025 Hz the speech must last between half a second and five seconds.
    EXPECT_GT(at11k.samples.size(), 11025u / 2);
    EXPECT_LT(at11k.samples.size(), 11025u * 5);
    EXPECT_NEAR(static_cast<double>(at8k.samples.size()) / static_cast<double>(at11k.samples.size()), 8000.0 / 11025,
                0.001);
    EXPECT_GT(Rms(at11k.samples), 0.01);
}

TEST(SpeechTest, VoicePitchAndSpeedChangeTheSound)
{
    Voice slow;
    // Tripling speed from 100 to 300 must cut the sample count below two thirds, since a > b * 3 /
    // 2.
    slow.speed = 100;
    Voice fast = slow;
    fast.speed = 300;
    Voice high = slow;
    // Only the pitch differs between slow and high, so any change in the samples comes from the
    // pitch.
    high.pitch = 99;
    const SpeechSound a = Speak("please call me back", slow, 11025);
    const SpeechSound b = Speak("please call me back", fast, 11025);
    const SpeechSound c = Speak("please call me back", high, 11025);
    ASSERT_EQ(a.error + b.error + c.error, "");
    EXPECT_GT(a.samples.size(), b.samples.size() * 3 / 2);
    EXPECT_NE(a.samples, c.samples);
}

TEST(SpeechTest, TextThatLooksLikeAnOptionIsSpoken)
{
    // Text beginning with dashes must be spoken as words and not read as options, so it yields at
    // least half a second of sound.
    const SpeechSound speech = Speak("--version -w /tmp/x", Voice{}, 11025);
    EXPECT_EQ(speech.error, "");
    EXPECT_GT(speech.samples.size(), 11025u / 2);
}

TEST(SpeechTest, AnUnknownVoiceIsAnErrorThatSaysSo)
{
    Voice voice;
    voice.name = "xx-no-such-voice";
    const SpeechSound speech = Speak("hello", voice, 11025);
    EXPECT_TRUE(speech.samples.empty());
    // The error carries the synthesizer's exit status 1 and its own message, which names the
    // voice.
    EXPECT_EQ(speech.error.rfind("espeak-ng failed (exit status 1): ", 0), 0u) << speech.error;
    EXPECT_NE(speech.error.find("voice"), std::string::npos) << speech.error;
}

TEST(SpeechTest, TooLongATextIsRefused)
{
    // The length check fails before anything is spoken, and the message gives the byte count.
    const SpeechSound speech = Speak(std::string(200000, 'a'), Voice{}, 11025);
    EXPECT_EQ(speech.error, "text of 200000 bytes is too long to speak");
}

TEST(SpeechTest, ASynthesizerThatTakesTooLongIsStopped)
{
    // Far more text than 100 ms allows to be spoken.
    std::string text;
    // 2000 repetitions make 20000 bytes, which is short enough to pass the length check, so only
    // the time limit can stop it.
    for (int i = 0; i < 2000; ++i) {
        text += "and so on ";
    }
    // The fourth argument is the time limit; a time-out leaves no samples and uses the same
    // wording as RunChild.
    const SpeechSound speech = Speak(text, Voice{}, 11025, 100ms);
    EXPECT_EQ(speech.error, "espeak-ng: no end after 100 ms");
    EXPECT_TRUE(speech.samples.empty());
}

TEST(SpeechTest, TheSampleIsFixedAndLastsAFewSeconds)
{
    // Two calls must give identical samples, 3 to 10 seconds long at 11025 Hz.
    const SpeechSound first = SpeechSample();
    const SpeechSound second = SpeechSample();
    ASSERT_EQ(first.error, "");
    EXPECT_GT(first.samples.size(), 11025u * 3);
    EXPECT_LT(first.samples.size(), 11025u * 10);
    EXPECT_GT(Rms(first.samples), 0.03);
    EXPECT_EQ(first.samples, second.samples);
}

TEST(SpeechTest, SynthesizerVersionNamesIt)
{
    EXPECT_EQ(SpeechSynthesizerVersion().rfind("eSpeak NG text-to-speech: ", 0), 0u) << SpeechSynthesizerVersion();
}

TEST(SpeechTest, GainBringsTheSoundingPartsBelowTheTones)
{
    // Twenty blocks of a 300 Hz sine of peak 0.5, then as much silence.
    std::vector<float> speech(40 * 256, 0.0f);
    // The first 20 blocks of 256 samples, 5120 in all, hold the sine; the remaining 5120 are
    // silent.
    for (std::size_t n = 0; n < speech.size() / 2; ++n) {
        speech[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(n) / 11025));
    }
    // Each case gives the low and high tone powers in dB and the margin below them. For (-20, -20,
    // 6) the tones average 0.01, the target is 0.01 * 10^-0.6, about 0.00251, so gain squared is
    // 0.00251 / 0.125 and the gain is about 0.142. The 0.125 is the power of the sounding half
    // only, not 0.0625 over the whole buffer.
    const std::tuple<double, double, double> cases[] = {{-20, -20, 6}, {-10, -14, 0}, {-30, -30, -3}};
    for (const auto& [low, high, below] : cases) {
        // The sine's power is 0.125; after the gain it must be `below` dB
        // under that of the two tones.
        const double gain = SpeechGain(speech, low, high, below);
        const double tones = (std::pow(10.0, low / 10) + std::pow(10.0, high / 10)) / 2;
        EXPECT_NEAR(10 * std::log10(0.125 * gain * gain / tones), -below, 0.05) << low << " " << high << " " << below;
    }
    // Sound with no sounding part gives a gain of 0.
    EXPECT_EQ(SpeechGain(std::vector<float>(4096, 0.0f), -20, -20, 6), 0.0);
}

}  // namespace
}  // namespace tonehark::testing
