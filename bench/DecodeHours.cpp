#include "bench/DecodeHours.h"

#include "bench/DetectionConditions.h"
#include "tones/PhoneLine.h"
#include "tones/ToneGenerator.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

namespace tonehark::bench {

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 8000;

// A WAV written a piece at a time, as 16-bit mono at 8 kHz.
class WavWriter {
public:
    explicit WavWriter(const fs::path& path)
    {
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        File = sf_open(path.c_str(), SFM_WRITE, &info);
    }
    ~WavWriter()
    {
        if (File != nullptr) {
            sf_close(File);
        }
    }
    bool ok() const { return File != nullptr && Ok; }
    void write(const std::vector<float>& samples)
    {
        Ok = Ok && File != nullptr &&
             sf_write_float(File, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                 static_cast<sf_count_t>(samples.size());
        Written += samples.size();
    }
    void silence(double seconds) { write(std::vector<float>(static_cast<std::size_t>(seconds * Rate), 0.0f)); }
    double seconds() const { return static_cast<double>(Written) / Rate; }
    std::size_t samples() const { return Written; }

private:
    SNDFILE* File = nullptr;
    bool Ok = true;
    std::size_t Written = 0;
};

// The corpus's items through a phone line, loaded once.
std::vector<std::vector<float>> LineSpeech(const SpeechCache& cache, std::string& error)
{
    std::size_t channel = 0;
    for (std::size_t c = 0; c < SpeechChannels().size(); ++c) {
        if (SpeechChannels()[c].codec == LineCodec::MuLaw) {
            channel = c;
        }
    }
    std::vector<std::vector<float>> items;
    for (const SpeechItem& item : CorpusItems(SeedSet::Report, true)) {
        if (error = cache.prepare(item); !error.empty()) {
            return {};
        }
        MemorySound sound = cache.load(item, channel);
        if (!sound.error.empty() || sound.sampleRate != Rate) {
            error = sound.error.empty() ? "the phone-line speech is not at 8 kHz" : sound.error;
            return {};
        }
        items.push_back(std::move(sound.samples));
    }
    return items;
}

std::vector<float> Keys(const std::string& keys, unsigned seed, double onMs, double offMs)
{
    DtmfOptions tones;
    tones.seed = seed;
    tones.sampleRate = Rate;
    tones.onMs = onMs;
    tones.offMs = offMs;
    tones.lowDbfs = -12;
    tones.highDbfs = -10;
    tones.noiseDbfs = -60;
    const std::vector<std::int16_t> pcm = GenerateDtmf(keys, tones);
    std::vector<float> samples(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        samples[i] = static_cast<float>(pcm[i]) / 32768.0f;
    }
    return samples;
}

// Speech until `until` seconds, item after item with pauses of 0.3 to 1 s.
void SpeakUntil(WavWriter& out, const std::vector<std::vector<float>>& speech, double until, std::mt19937& rng)
{
    std::uniform_int_distribution<std::size_t> pick(0, speech.size() - 1);
    std::uniform_real_distribution<double> pause(0.3, 1.0);
    const auto end = static_cast<std::size_t>(until * Rate);
    while (out.samples() < end) {
        const std::vector<float>& item = speech[pick(rng)];
        const std::size_t take = std::min(end - out.samples(), item.size());
        out.write(std::vector<float>(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(take)));
        const auto rest = static_cast<std::size_t>(pause(rng) * Rate);
        out.write(std::vector<float>(std::min(rest, end - out.samples()), 0.0f));
    }
}

}  // namespace

BenchRecording CallAudioHour(const fs::path& folder, const SpeechCache& cache)
{
    BenchRecording recording{folder / "call-audio-hour.wav", 3600, "", ""};
    std::vector<std::vector<float>> speech = LineSpeech(cache, recording.error);
    if (!recording.error.empty()) {
        return recording;
    }
    WavWriter out(recording.path);
    std::mt19937 rng(2026);
    for (int minute = 0; minute < 60; ++minute) {
        const std::string keys = RandomKeys(static_cast<unsigned>(minute) + 1, 10);
        out.silence(0.5);
        out.write(Keys(keys, static_cast<unsigned>(minute), 80, 80));
        out.silence(0.5);
        recording.keys += keys;
        SpeakUntil(out, speech, 60.0 * (minute + 1), rng);
    }
    if (!out.ok()) {
        recording.error = "cannot write " + recording.path.string();
    }
    return recording;
}

BenchRecording DenseKeysHour(const fs::path& folder)
{
    BenchRecording recording{folder / "dense-keys-hour.wav", 3600, "", ""};
    WavWriter out(recording.path);
    // 30,000 keys of 120 ms: an hour.
    for (unsigned round = 0; round < 300; ++round) {
        const std::string keys = RandomKeys(round + 7, 100);
        std::vector<float> samples = Keys(keys, round, 70, 50);
        // The generator begins with a pause: the rounds join without a gap.
        samples.erase(samples.begin(), samples.begin() + 50 * Rate / 1000);
        out.write(samples);
        recording.keys += keys;
    }
    out.silence(0.5);
    recording.seconds = out.seconds();
    if (!out.ok()) {
        recording.error = "cannot write " + recording.path.string();
    }
    return recording;
}

std::vector<BenchRecording> ShortCalls(const fs::path& folder, const SpeechCache& cache, int count, double seconds)
{
    std::string error;
    const std::vector<std::vector<float>> speech = LineSpeech(cache, error);
    std::vector<BenchRecording> calls;
    std::mt19937 rng(7);
    for (int i = 0; i < count; ++i) {
        BenchRecording call{folder / ("call-" + std::to_string(i) + ".wav"), seconds, "", error};
        if (!error.empty()) {
            calls.push_back(call);
            continue;
        }
        WavWriter out(call.path);
        if (i % 4 == 0) {
            call.keys = RandomKeys(static_cast<unsigned>(i), 3);
            SpeakUntil(out, speech, seconds / 2 - 0.5, rng);
            out.write(Keys(call.keys, static_cast<unsigned>(i), 80, 80));
        }
        SpeakUntil(out, speech, seconds, rng);
        if (!out.ok()) {
            call.error = "cannot write " + call.path.string();
        }
        calls.push_back(call);
    }
    return calls;
}

}  // namespace tonehark::bench
