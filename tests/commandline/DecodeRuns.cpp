#include "tests/commandline/DecodeRuns.h"

#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

namespace tonehark::testing {

ProgramRun Decode(const std::vector<std::string>& args, const ProgramInput& input)
{
    std::vector<std::string> all{"--decode"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(TONEHARK_PROGRAM, all, input);
}

ProgramInput StandardInput(const std::string& bytes)
{
    ProgramInput input;
    input.bytes = bytes;
    return input;
}

ProgramInput StandardInputFrom(const std::filesystem::path& file)
{
    ProgramInput input;
    input.feed = [file](int fd) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> piece(1 << 16);
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            const char* at = piece.data();
            std::size_t left = static_cast<std::size_t>(in.gcount());
            while (left > 0) {
                const ssize_t n = write(fd, at, left);
                if (n <= 0) {
                    return;
                }
                at += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    };
    return input;
}

std::vector<std::int16_t> KeysAndSilence(const std::string& keys, int rate, double tailSeconds, double dbfs)
{
    DtmfOptions options;
    options.sampleRate = rate;
    options.lowDbfs = dbfs;
    options.highDbfs = dbfs;
    std::vector<std::int16_t> samples = GenerateDtmf(keys, options);
    samples.resize(samples.size() + static_cast<std::size_t>(std::lround(tailSeconds * rate)), 0);
    return samples;
}

Recording WriteKeys(const std::filesystem::path& path, int format, int rate, int channels, unsigned seed)
{
    Recording recording{ShuffledKeys(seed), {}};
    DtmfOptions options;
    options.seed = seed;
    options.sampleRate = rate;
    std::vector<std::int16_t> samples;
    if (channels == 2) {
        // A call recorder's two parties: the keys on the left, the other
        // side's line noise on the right.
        const std::vector<std::int16_t> keys = GenerateDtmf(recording.keys, options);
        // (White noise: its samples are the same at any rate.)
        samples = Interleave(keys, GenerateNoise(static_cast<double>(keys.size()) / SampleRate, -50, seed + 1));
    } else {
        samples = GenerateDtmf(recording.keys, options);
    }
    const long on = std::lround(options.onMs * rate / 1000);
    const long off = std::lround(options.offMs * rate / 1000);
    for (std::size_t i = 0; i < recording.keys.size(); ++i) {
        recording.starts.push_back(static_cast<double>(off + static_cast<long>(i) * (on + off)) / rate);
    }
    const std::string error = WriteSound(path, format, rate, channels, samples);
    EXPECT_EQ(error, "") << path;
    return recording;
}

}  // namespace tonehark::testing
