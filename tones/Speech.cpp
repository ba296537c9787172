#include "tones/Speech.h"

#include "tones/ChildProcess.h"
#include "tones/MemorySound.h"
#include "tones/Resample.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

namespace {

const std::string Synthesizer = "espeak-ng";

// An argument longer than this cannot be passed to a program.
constexpr std::size_t MaxText = 100000;

// Half an hour of espeak-ng's 16-bit sound at 22,050 Hz.
constexpr std::size_t MaxSound = 80u << 20;

std::string FirstLine(const std::string& text)
{
    return Escaped(text.substr(0, text.find('\n')));
}

}  // namespace

SpeechSound Speak(const std::string& text, const Voice& voice, double sampleRate, std::chrono::milliseconds timeout)
{
    SpeechSound speech;
    if (text.size() > MaxText) {
        speech.error = "text of " + std::to_string(text.size()) + " bytes is too long to speak";
        return speech;
    }
    const ChildRun run = RunChild({Synthesizer, "--stdout", "-v", voice.name, "-p", std::to_string(voice.pitch), "-s",
                                   std::to_string(voice.speed), "-a", std::to_string(voice.amplitude), "--", text},
                                  timeout, MaxSound);
    if (!run.error.empty()) {
        speech.error = run.error;
        return speech;
    }
    if (run.status != 0) {
        speech.error = Synthesizer + " failed (exit status " + std::to_string(run.status) + "): " + FirstLine(run.err);
        return speech;
    }
    MemorySound sound = ReadSound(run.out);
    if (!sound.error.empty()) {
        speech.error = Synthesizer + " wrote " + sound.error;
        return speech;
    }
    if (sound.samples.empty() || sound.sampleRate <= 0) {
        speech.error = Synthesizer + " wrote no sound for voice " + Escaped(voice.name);
        return speech;
    }
    speech.samples = Resample(sound.samples, sound.sampleRate, sampleRate);
    return speech;
}

SpeechSound SpeechSample()
{
    Voice voice;
    // A high voice rich in harmonics: a detector that lets speech through
    // takes keys from it.
    voice.name = "en+klatt2";
    voice.pitch = 99;
    return Speak("Hello, you have reached the accounts office. Please leave your name and number, "
                 "and we will call you back tomorrow morning.",
                 voice, 11025.0);
}

std::string SpeechSynthesizerVersion()
{
    const ChildRun run = RunChild({Synthesizer, "--version"}, std::chrono::seconds(10), 4096);
    if (!run.error.empty()) {
        return run.error;
    }
    return FirstLine(run.out);
}

double SpeechGain(const std::vector<float>& speech, double lowDbfs, double highDbfs, double belowDb)
{
    constexpr std::size_t Block = 256;
    const double silent = std::pow(10.0, -60.0 / 10);
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t at = 0; at + Block <= speech.size(); at += Block) {
        double block = 0;
        for (std::size_t i = at; i < at + Block; ++i) {
            block += static_cast<double>(speech[i]) * speech[i];
        }
        if (block / Block > silent) {
            sum += block;
            counted += Block;
        }
    }
    if (counted == 0) {
        return 0.0;
    }
    // A sine of peak a has the power a^2 / 2.
    const double tones = (std::pow(10.0, lowDbfs / 10) + std::pow(10.0, highDbfs / 10)) / 2;
    const double wanted = tones * std::pow(10.0, -belowDb / 10);
    return std::sqrt(wanted / (sum / static_cast<double>(counted)));
}

}  // namespace tonehark
