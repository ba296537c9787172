#pragma once

// Sound files that the tests write themselves with libsndfile, and a folder
// of their own that is removed again.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonehark::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return Path / name; }
    const std::filesystem::path& path() const { return Path; }

private:
    std::filesystem::path Path;
};

// Writes 16-bit samples (channels side by side) in the given libsndfile
// format; returns libsndfile's error text, or an empty string.
std::string WriteSound(const std::filesystem::path& path, int format, int sampleRate, int channels,
                       const std::vector<std::int16_t>& interleaved);

// Whether the installed libsndfile can write this format.
bool CanWrite(int format, int sampleRate, int channels);

// Two channels into one interleaved signal; the shorter one is padded with silence.
std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& left, const std::vector<std::int16_t>& right);

// A 16-bit mono WAV made byte by byte, so that its header may say what no
// writer would: any sample rate, and any chunks before `data`.
std::string CraftWav(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples,
                     const std::string& chunksBeforeData = "");
// A RIFF chunk of `size` zero bytes under a four-letter id.
std::string ZeroChunk(const std::string& id, std::uint32_t size);
// Writes a FLAC file's bytes with `blocks` PADDING blocks of `size` bytes
// each (at most 16 MiB - 1) behind its metadata. The padding is written a
// piece at a time, so that it never takes room in the test's memory.
void WritePaddedFlac(const std::filesystem::path& path, std::string flac, std::uint32_t size, int blocks);
// Sets the sample rate in the STREAMINFO block of a FLAC file's bytes.
void SetFlacSampleRate(std::string& flac, std::uint32_t sampleRate);

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tonehark::testing
