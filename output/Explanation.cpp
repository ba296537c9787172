#include "output/Explanation.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace tonehark {

std::string Figure(double value)
{
    const double tenths = std::round(value * 10) / 10;
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), tenths == 0 ? 0.0 : tenths,
                                       std::chars_format::fixed, 1);
    std::string figure(text, written.ptr);
    if (figure.ends_with(".0")) figure.resize(figure.size() - 2);
    return figure;
}

const char* PressRuleName(PressRule rule)
{
    switch (rule) {
    case PressRule::Duration: return "duration";
    case PressRule::Floor: return "floor";
    case PressRule::Twist: return "twist";
    case PressRule::Echo: return "echo";
    case PressRule::Tuning: return "tuning";
    case PressRule::GroupShare: return "group_share";
    case PressRule::RunnerUp: return "runner_up";
    case PressRule::Clean: return "clean";
    case PressRule::SteadyNoise: return "steady_noise";
    case PressRule::UnderSpeech: return "under_speech";
    case PressRule::SpeechTogether: return "speech_together";
    case PressRule::SpeechFrames: return "speech_frames";
    case PressRule::New: return "new";
    case PressRule::Together: return "together";
    case PressRule::NotesTogether: return "notes_together";
    case PressRule::Drowned: return "drowned";
    case PressRule::Harmonic: return "harmonic";
    }
    return "";
}

std::string Explanation(const RejectedPress& press)
{
    const std::string tone = press.tone == 0 ? "low tone" : press.tone == 1 ? "high tone" : "tones";
    const std::string value = Figure(press.value), limit = Figure(press.limit);
    switch (press.rule) {
    case PressRule::Duration: return "tones of " + value + " ms (at least " + limit + " ms)";
    case PressRule::Floor: return tone + " at " + value + " dBFS (at least " + limit + " dBFS)";
    case PressRule::Twist: return "twist " + Figure(std::abs(press.value)) + " dB (at most " + limit + " dB)";
    case PressRule::Echo:
        return "the key before it again, " + value + " dB weaker: an echo (from " + limit + " dB weaker)";
    case PressRule::Tuning: return tone + " " + Figure(std::abs(press.value)) + " % off (at most " + limit + " %)";
    case PressRule::GroupShare:
        return tone + " only " + value + " % of its group's band (at least " + limit + " %)";
    case PressRule::RunnerUp:
        return "another tone of its group only " + value + " dB below the " + tone + " (at least " + limit + " dB)";
    case PressRule::Clean:
        return "other sounds beside its tones: " + value + " clean frames (at least " + limit + ")";
    case PressRule::SteadyNoise:
        return "too short for its noise, which changed " + value + " dB around it (at most " + limit + " dB)";
    case PressRule::UnderSpeech: return "under speech, not " + limit + " dB above it (" + value + " dB)";
    case PressRule::SpeechTogether:
        return "under speech, tones began or ended " + value + " ms apart (at most " + limit + " ms)";
    case PressRule::SpeechFrames: return "under speech, " + value + " frames (at least " + limit + ")";
    case PressRule::New:
        return "its tones sounded around it too: " + value + " dB above what was there (at least " + limit + " dB)";
    case PressRule::Together: return "tones began or ended " + value + " ms apart (at most " + limit + " ms)";
    case PressRule::NotesTogether:
        return "among notes, tones began or ended " + value + " ms apart (at most " + limit + " ms)";
    case PressRule::Drowned:
        return "weaker tone only " + value + " dB above the loudest sound around it (at least " + limit + " dB)";
    case PressRule::Harmonic:
        return "two harmonics of one voice: its others " + value + " dB above the gaps between them (at most " +
               limit + " dB)";
    }
    return {};
}

}  // namespace tonehark
