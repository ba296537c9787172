// The recordings of the mutation fuzz of the decode mode (fuzz-decode.sh):
//   tonehark_fuzz_recordings seeds DIR          writes one recording in each
//                                               format read into DIR
//   tonehark_fuzz_recordings damage FILE SEED   damages FILE in place, at
//                                               random from SEED

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <cstdint>
#include <iostream>
#include <random>
#include <string>

namespace {

using namespace tonehark;
using namespace tonehark::testing;

int WriteSeeds(const std::string& folder)
{
    struct Seed {
        const char* name;
        int format;
        int rate;
        int channels;
    };
    const Seed seeds[] = {
        {"keys.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
        {"keys-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2},
        {"keys.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1},
        {"keys.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1},
        {"keys.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
        {"keys.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1},
        {"keys.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1},
        {"keys.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1},
    };
    int status = 0;
    for (const Seed& seed : seeds) {
        if (!CanWrite(seed.format, seed.rate, seed.channels)) {
            continue;  // this libsndfile does not write the format
        }
        DtmfOptions options;
        options.sampleRate = seed.rate;
        const std::vector<std::int16_t> mono = GenerateDtmf("159#", options);
        const std::string error = WriteSound(folder + "/" + seed.name, seed.format, seed.rate, seed.channels,
                                             seed.channels == 2 ? Interleave(mono, mono) : mono);
        if (!error.empty()) {
            std::cerr << seed.name << ": " << error << '\n';
            status = 1;
        }
    }
    return status;
}

// One to three damages; most fall on the first 512 bytes, where the headers
// are.
void Damage(std::string& bytes, std::mt19937& rng)
{
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (std::size_t damages = pick(3) + 1; damages > 0 && !bytes.empty(); --damages) {
        const std::size_t at = pick(pick(4) == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 512));
        switch (pick(6)) {
        case 0:
        case 1:  // a byte set
            bytes[at] = static_cast<char>(pick(256));
            break;
        case 2: {  // a 32-bit field made extreme, either way round
            static constexpr std::uint32_t Extremes[] = {0xFFFFFFFF, 0, 0x7FFFFFFF, 0x80000000, 1};
            const std::uint32_t value = Extremes[pick(5)];
            const bool big = pick(2) == 0;
            for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
                bytes[at + i] = static_cast<char>(value >> (8 * (big ? 3 - i : i)));
            }
            break;
        }
        case 3:  // the end cut off
            bytes.resize(pick(bytes.size()));
            break;
        case 4:  // a stretch cut out
            bytes.erase(at, pick(64) + 1);
            break;
        default:  // a stretch repeated
            bytes.insert(at, bytes.substr(at, pick(256) + 1));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "seeds" && argc == 3) {
        return WriteSeeds(argv[2]);
    }
    if (command == "damage" && argc == 4) {
        std::string bytes = ReadAll(argv[2]);
        std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(argv[3])));
        Damage(bytes, rng);
        WriteAll(argv[2], bytes);
        return 0;
    }
    std::cerr << "usage: tonehark_fuzz_recordings seeds DIR | damage FILE SEED\n";
    return 2;
}
