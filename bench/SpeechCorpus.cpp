/*
 * Builds the speech items of each seed set from 32 espeak-ng voices and keeps each item on disk in
 * every channel, under a name hashed from the synthesizer version, voice settings and text.
 * CorpusItems expands fixed VoiceSets through AddItems; SpeechCache::prepare synthesizes an item
 * once, resamples it for the codecs and stores each channel by write-then-rename, and load reads
 * one back after prepare has succeeded.
 */
#include "bench/SpeechCorpus.h"

#include "bench/SpeechTexts.h"
#include "tones/ChildProcess.h"
#include "tones/Resample.h"

#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tonehark::bench {

namespace {

namespace fs = std::filesystem;

// espeak-ng's own rate: the plain recordings are kept at it, so that the
// decode mode's converter brings them to the capture rate as it would.
constexpr double SynthesizerRate = 22050.0;

// How long an item lasts, about, at its speed.
constexpr double ItemSeconds = 15.0;

struct VoiceGroup {
    const char* group;
    std::vector<const char*> voices;
};

// The groups hold 7, 5, 4, 4 and 12 voices, 32 in all; editing them shifts every index in AddItems
// and so the settings and texts of each item.
const std::vector<VoiceGroup>& Voices()
{
    static const std::vector<VoiceGroup> voices = {
        {"English, male variants", {"en+m1", "en+m2", "en+m3", "en+m4", "en+m5", "en+m6", "en+m7"}},
        {"English, female variants", {"en+f1", "en+f2", "en+f3", "en+f4", "en+f5"}},
        {"English, Klatt voices", {"en+klatt", "en+klatt2", "en+klatt3", "en+klatt4"}},
        {"English, other variants", {"en+croak", "en+whisper", "en-us+Annie", "en-gb-scotland+grandpa"}},
        {"other languages",
         {"de", "fr", "es", "it", "pt", "ru", "pl", "nl", "sv", "cmn", "vi", "hi"}},
    };
    return voices;
}

std::string Hex(std::uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

std::uint64_t Fnv1a(const std::string& text)
{
    // Each byte is xored in and the product wraps modulo 2^64, as unsigned arithmetic does, so
    // equal inputs always give equal names.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Written beside its final name and renamed, so that a run that is cut
// short leaves no half file behind.
std::string Store(const fs::path& path, const std::string& bytes)
{
    std::ostringstream temporary;
    // The process and thread ids keep concurrent writers, in other threads or processes, off one
    // temporary file.
    temporary << path.string() << ".part-" << getpid() << '-' << std::this_thread::get_id();
    {
        std::ofstream out(temporary.str(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return "cannot write " + Escaped(temporary.str());
        }
    }
    // The inner scope has closed the stream; rename then replaces any file already at path.
    std::error_code failed;
    fs::rename(temporary.str(), path, failed);
    if (failed) {
        return "cannot rename " + Escaped(temporary.str()) + ": " + failed.message();
    }
    return {};
}

}  // namespace

const std::vector<SpeechChannel>& SpeechChannels()
{
    static const std::vector<SpeechChannel> channels = {
        {"as synthesized, 22.05 kHz", "speech", std::nullopt},
        {"G.711 u-law, 8 kHz", "ulaw", LineCodec::MuLaw},
        {"G.711 A-law, 8 kHz", "alaw", LineCodec::ALaw},
        {"GSM 06.10, 8 kHz", "gsm", LineCodec::Gsm610},
    };
    return channels;
}

namespace {

// One set of the corpus: every voice at five pitches, at speeds taken in
// turn, reading the texts from `textShift` on.
struct VoiceSet {
    std::array<int, 5> pitches;
    std::array<int, 5> speeds;
    std::size_t textShift;
};

void AddItems(const VoiceSet& set, bool quick, std::vector<SpeechItem>& items)
{
    const std::array<int, 3> amplitudes{100, 70, 130};
    std::size_t index = 0;
    std::size_t voiceIndex = 0;
    for (const VoiceGroup& group : Voices()) {
        for (const char* name : group.voices) {
            // index counts every voice and pitch, skipped ones included, so quick keeps indices 0,
            // 8, 16, ... with the same settings and texts they have in the full list.
            for (std::size_t p = 0; p < set.pitches.size(); ++p, ++index) {
                if (quick && index % 8 != 0) {
                    continue;
                }
                SpeechItem item;
                item.group = group.group;
                item.voice.name = name;
                item.voice.pitch = set.pitches[p];
                // Speeds rotate per voice: the first voice takes speeds 0 to 4 over its pitches,
                // the second starts at speed 1 and wraps to speed 0 at its last pitch.
                item.voice.speed = set.speeds[(voiceIndex + p) % set.speeds.size()];
                item.voice.amplitude = amplitudes[index % amplitudes.size()];
                // Words for about ItemSeconds at this many words per minute, truncated: 175 gives
                // 43.
                const auto words = static_cast<std::size_t>(item.voice.speed * ItemSeconds / 60);
                // Each item starts 97 words further on; PoolText wraps past the pool's end.
                item.text = PoolText(set.textShift + index * 97, words);
                items.push_back(std::move(item));
            }
            ++voiceIndex;
        }
    }
}

}  // namespace

std::vector<SpeechItem> CorpusItems(SeedSet set, bool quick)
{
    // The sets read different parts of the texts.
    const std::size_t pool = TextPool().size();
    std::vector<VoiceSet> sets;
    switch (set) {
    // Each VoiceSet makes 160 items, 20 when quick, so Report and Tune give 160 and Wide 320.
    case SeedSet::Report:
        sets.push_back({{0, 25, 50, 75, 99}, {130, 155, 175, 200, 240}, 0});
        break;
    case SeedSet::Tune:
        sets.push_back({{5, 30, 55, 80, 95}, {140, 165, 185, 215, 250}, pool / 2});
        break;
    case SeedSet::Wide:
        sets.push_back({{15, 40, 65, 90, 60}, {145, 170, 190, 225, 260}, pool / 4 + 13});
        sets.push_back({{10, 35, 45, 70, 85}, {135, 160, 180, 210, 235}, pool / 4 * 3 + 13});
        break;
    }
    std::vector<SpeechItem> items;
    for (const VoiceSet& voices : sets) {
        AddItems(voices, quick, items);
    }
    return items;
}

SpeechItem HighKlattItem(unsigned seed)
{
    SpeechItem item;
    item.group = "English, Klatt voices";
    item.voice.name = "en+klatt";
    item.voice.pitch = 99;
    // Speed and amplitude stay as Voice initializes them; seed 2 starts at word 262.
    item.text = PoolText(static_cast<std::size_t>(seed) * 131, 30);
    return item;
}

SpeechCache::SpeechCache(fs::path folder) : Folder(std::move(folder)), Version(SpeechSynthesizerVersion()) {}

std::string SpeechCache::key(const SpeechItem& item) const
{
    std::ostringstream all;
    // Changing this first line, or the synthesizer's version, gives every item a new name, so
    // older files are no longer found.
    all << "speech corpus item 1\n"
        << Version << '\n'
        << item.voice.name << ' ' << item.voice.pitch << ' ' << item.voice.speed << ' ' << item.voice.amplitude << '\n'
        << item.text;
    return Hex(Fnv1a(all.str()));
}

fs::path SpeechCache::file(const SpeechItem& item, std::size_t channel) const
{
    // at() throws std::out_of_range for a channel past the list.
    return Folder / (key(item) + "-" + SpeechChannels().at(channel).suffix + ".wav");
}

std::string SpeechCache::prepare(const SpeechItem& item) const
{
    const std::size_t channels = SpeechChannels().size();
    bool whole = true;
    for (std::size_t c = 0; c < channels; ++c) {
        // One missing file makes the item be synthesized again and all its channels rewritten.
        whole = whole && fs::exists(file(item, c));
    }
    if (whole) {
        return {};
    }
    std::error_code failed;
    fs::create_directories(Folder, failed);
    if (failed) {
        return "cannot make " + Escaped(Folder.string()) + ": " + failed.message();
    }
    const SpeechSound speech = Speak(item.text, item.voice, SynthesizerRate);
    if (!speech.error.empty()) {
        return "voice " + Escaped(item.voice.name) + ": " + speech.error;
    }
    // Resampled once and shared by every codec; the channel without a codec stores the unresampled
    // speech as 16-bit PCM WAV at 22,050 Hz.
    const std::vector<float> line = Resample(speech.samples, SynthesizerRate, PhoneLineRate);
    for (std::size_t c = 0; c < channels; ++c) {
        std::string error;
        const auto& codec = SpeechChannels()[c].codec;
        const std::string bytes = codec ? EncodeForLine(line, *codec, error)
                                        : WriteSound(speech.samples, static_cast<int>(SynthesizerRate),
                                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, error);
        if (error.empty()) {
            error = Store(file(item, c), bytes);
        }
        // The first failure returns at once; files already stored stay, and the next prepare finds
        // the item incomplete and makes it again.
        if (!error.empty()) {
            return error;
        }
    }
    return {};
}

MemorySound SpeechCache::load(const SpeechItem& item, std::size_t channel) const
{
    const fs::path path = file(item, channel);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemorySound sound = ReadSound(bytes);
    // A file that failed to open leaves failbit set without eof, so ReadSound's error is replaced
    // by "cannot read"; the path is then put in front.
    if (!in.good() && !in.eof()) {
        sound.error = "cannot read";
    }
    if (!sound.error.empty()) {
        sound.error = Escaped(path.string()) + ": " + sound.error;
    }
    return sound;
}

}  // namespace tonehark::bench
