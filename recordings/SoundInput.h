#pragma once

#include "recordings/ByteSource.h"
#include "recordings/MediaModule.h"
#include "recordings/MpegInput.h"
#include "recordings/PipeInput.h"
#include "recordings/RawFormat.h"
#include "recordings/RecordingStart.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// The name that stands for standard input on the command line, and the name
// under which it is reported.
inline constexpr const char* StandardInputArgument = "-";
inline constexpr const char* StandardInputName = "(standard input)";

// What a recording whose format no reader knows is reported as.
inline constexpr const char* UnrecognisedFormat = "Format not recognised";

// The sample rates that a recording can sensibly have; a header that gives
// another is refused, as the samples could not be converted in any
// reasonable time or memory.
inline constexpr int LowestSampleRate = 1000;
inline constexpr int HighestSampleRate = 1'000'000;

// How a recording's samples are stored, as a copy of it with stretches
// silenced needs to know.
struct RecordingLayout {
    enum class Kind {
        // As they are read (PCM, floats, A-law, u-law in WAV, AIFF, AU,
        // raw ...): silenced in place, every other byte kept.
        StoredSamples,
        // Encoded in a way that libsndfile writes as well (FLAC, ADPCM,
        // GSM 6.10 ...): decoded and written again the same way.
        Sndfile,
        // Lossy, in a container that FFmpeg writes (MP3, Ogg Vorbis and
        // Opus, AAC, WMA ...): encoded again with FFmpeg.
        Media,
    };
    Kind kind = Kind::Media;
    int format = 0;  // libsndfile's, for the first two
    int sampleRate = 0;
    std::int64_t dataStart = 0;  // where the samples begin, and
    int frameBytes = 0;          // the bytes of a frame (StoredSamples)
    std::int64_t frames = 0;     // the frames the data holds (StoredSamples)
    // What silence is stored as in each byte of a sample (StoredSamples):
    // 0, 0x80 for unsigned 8 bits, 0xFF u-law, 0xD5 A-law.
    unsigned char silence = 0;
};

// A recording opened for reading with libsndfile (WAV, FLAC, Ogg/Vorbis,
// Opus and the other formats it knows, or headerless samples in a given
// RawFormat), libmpg123 (MP3) or, for the containers and codecs that
// neither reads, FFmpeg (MediaModule), from a file or from a stream
// (standard input, a named pipe, a character device). It hands out the recording's
// channels each apart (a call recorder puts each party on a channel of its
// own), or one of them, or their average, as floats at full scale 1.0 (a
// 16-bit sample s is s / 32768).
//
// A file and a stream of the same bytes give the same answer: both are
// read as a file of unknown length (ByteSource), and whether the data
// ended where the header said is decided at its end (endedWhole()).
//
// A stream is read as it comes: a read gives what has been decoded of the
// bytes that have arrived rather than waiting for all it asked for, so that
// a live stream is decoded as it is heard, in every format.
class SoundInput {
public:
    // Opens the file at `path`, or standard input for "-", reading it as
    // `raw` says when that is given. When that fails, ok() is false and
    // error() tells why. Anything but a regular file is read as a stream. A
    // wait for a stream ends when `stopFd`, if given, turns readable (a
    // StopRequest's); the stream ends there. Of a container of several
    // streams (a video), `stream` is read (as ffprobe numbers them, from
    // 0), or with -1 its default stream of sound.
    explicit SoundInput(const std::string& path, const std::optional<RawFormat>& raw = std::nullopt,
                        int stopFd = -1, int stream = -1);
    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    bool ok() const { return File != nullptr || Mpeg != nullptr || Media != nullptr; }
    // Why opening or reading failed, in the words of libsndfile or the
    // system where they have them; empty while all is well.
    const std::string& error() const { return Error; }

    int sampleRate() const { return Info.samplerate; }
    // The frames the recording holds, when its header or length tells.
    std::optional<std::int64_t> frames() const;

    // The recording's channels.
    int channels() const { return Info.channels; }
    // Recordings with more channels than this are read as their average.
    static constexpr int MostChannelsApart = 8;
    // Which channels read() hands out: with `only` 0 each apart (the
    // average of more than MostChannelsApart), only channel `only` (1 for
    // the first), or with -1 their average, as until this is called. False,
    // with error(), when the recording has no channel `only`.
    bool chooseChannels(int only);
    // How many channels read() hands out.
    int outputs() const;
    // The numbers of a container's streams of sound (as ffprobe numbers
    // all its streams); one, 0, for a recording that is a stream of sound.
    std::vector<int> soundStreams() const;
    // How its samples are stored.
    RecordingLayout layout() const;

    // Reads up to `count` frames and puts each channel handed out into its
    // plane (outputs() of them); returns how many frames it read, 0 at the
    // end or on an error. Fewer than `count` when a stream had no more for
    // now.
    std::int64_t read(float* const* planes, std::int64_t count);
    // The same, into the one plane `mono` when one channel is handed out.
    std::int64_t read(float* mono, std::int64_t count) { return read(&mono, count); }

    // libsndfile is asked for at most LibraryFrames frames at a time, the
    // reads that its decoders have been tried with here (its FLAC reader has
    // been seen to give up on the rest of a recording after a lost sync
    // within a read of 16,384 frames, where reads of 4,096 went on), and for
    // at most ReadSamples samples, however many channels the header names.
    static constexpr std::int64_t LibraryFrames = 4096;
    static constexpr std::int64_t ReadSamples = 1 << 16;
    // Decoders that fill all they are asked for (FLAC, Vorbis, Opus) are
    // asked for at most this long a stretch at a time (a frame at the
    // least), so that from a stream the sound decoded so far is handed on
    // before they wait for more.
    static constexpr int StreamMs = 5;
    std::int64_t streamFrames() const { return std::max(1, Info.samplerate * StreamMs / 1000); }

    // Once read() has returned 0: whether the data ended where the
    // recording said it would. If not, error() tells how it fell short.
    bool endedWhole();
    // Whether the wait for a stream was ended by `stopFd`.
    bool stopped() const { return Pipe != nullptr && Pipe->stopped(); }
    // From a stream: `idle` is called, from within read(), each time
    // another `interval` has passed while read() waits and nothing arrives
    // (PipeInput::onIdle). Standard error is quietened meanwhile.
    void onIdle(std::function<void()> idle, std::chrono::milliseconds interval)
    {
        if (Pipe != nullptr) Pipe->onIdle(std::move(idle), interval);
    }

private:
    // Opens the source with libsndfile, or as MPEG audio when it is that,
    // or with FFmpeg when libsndfile does not read it.
    void open(const std::optional<RawFormat>& raw);
    void openMpeg();
    // After libsndfile has failed for `failure`: whether FFmpeg took the
    // recording in hand (and opened it, or said why not).
    bool openMedia(const RecordingStart& start, const std::string& failure);
    // Why nothing could be opened, from the source's own error first.
    std::string openFailure(const std::string& decoders) const;
    // Refuses a sample rate or channel count that cannot be read.
    bool formatUsable();
    // One read of floats (the channels side by side) from the decoder.
    std::int64_t readFloats(float* into, std::int64_t count);
    // One read of up to `count` frames from libsndfile (at most
    // ReadSamples samples).
    std::int64_t readOnce(float* const* planes, std::int64_t count);
    // The bytes of a frame when the recording's samples reach libsndfile's
    // readers as they are stored (PCM, floats, A-law, u-law in the formats
    // that are streamed live); 0 otherwise.
    int streamedFrameBytes() const;
    // After libsndfile has given no more frames: why, if it was not the end.
    void takeDownWhyItEnded();
    // Of a WAV of compressed samples whose data ends before the bytes that
    // its header announces, once its end has come: the frames that the
    // bytes present hold. libsndfile's decoders read whole blocks, and give
    // the frames that the header announces: where the data is cut they give
    // what their buffer held of the block before, which repeats its sound
    // (a key heard twice).
    std::optional<std::int64_t> presentFrames() const;
    // Why a WAV's data, which begins at `start`, ended before the bytes
    // `announced` (a placeholder is not a cut); empty when it did not.
    std::string waveCut(std::int64_t start, const std::optional<std::int64_t>& announced) const;

    SNDFILE* File = nullptr;
    std::unique_ptr<MpegInput> Mpeg;  // in place of File for MPEG audio
    std::unique_ptr<MediaInput> Media;  // in place of File for what FFmpeg reads
    int Stream = -1;  // the stream asked for; -1: the default one
    SF_INFO Info{};
    int Fd = -1;  // the file opened here, if any
    std::unique_ptr<ByteSource> Source;
    PipeInput* Pipe = nullptr;     // the source, when it is a stream
    std::int64_t DataStart = 0;    // where the data begins
    std::optional<std::int64_t> WaveDataAt;     // where a WAV file's chunks say it does, and
    std::optional<std::int64_t> WaveDataBytes;  // how long they say it is
    std::optional<std::int64_t> CompressedBytes;  // the data that a WAV of compressed samples announces
    // 16-bit (and 8-bit) samples are read as they are stored and averaged
    // exactly; the others come from libsndfile as floats.
    bool WholeNumbers = false;
    int Only = -1;  // the channel handed out alone (1 for the first); 0: each; -1: their average
    std::vector<std::int16_t> Stored;
    std::vector<float> Decoded;
    std::int64_t FramesRead = 0;
    bool Ended = false;  // libsndfile has given no more frames
    std::string Error;
};

}  // namespace tonehark
