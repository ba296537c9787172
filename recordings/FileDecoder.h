#pragma once

#include "analysis/KeyWindows.h"
#include "analysis/KeySpans.h"
#include "recordings/RawFormat.h"
#include "recordings/SoundInput.h"
#include "recordings/StopRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonehark {

// How far the reading of a recording has come.
struct DecodeProgress {
    std::int64_t framesRead = 0;
    std::optional<std::int64_t> frames;  // all the recording holds, if known
    int sampleRate = 0;
    int channels = 0;           // the recording's
    std::int64_t analysed = 0;  // samples analysed so far, at 11,025 Hz
};

struct FileDecoding {
    std::vector<DecodedKey> keys;  // when DecodeHooks::keepKeys
    std::size_t keyCount = 0;
    bool opened = false;  // the recording was opened and its samples decoded
    std::string error;    // why it failed; empty when it was decoded whole
    bool stopped = false;      // the stop request ended it early
    std::int64_t samples = 0;  // read and analysed: the recording's length, in samples at 11,025 Hz
    // Once opened: how its samples are stored, and the numbers of its
    // streams of sound (of a container of several; 0 for the others).
    RecordingLayout layout;
    std::vector<int> soundStreams;
};

// What the run lends the decoding of a recording; all may be left out.
struct DecodeHooks {
    // Hears after every chunk, once its keys have been told.
    std::function<void(const DecodeProgress&)> progress;
    // Hears of every chunk as it is read, before it is analysed (framesRead
    // counts it): where a live stream has come to when its keys are told.
    std::function<void(const DecodeProgress&)> read;
    // Hears of each key as it is appended and as it is released (the keys
    // still sounding when the recording ends are in FileDecoding::keys with
    // their ends, but are not released here).
    KeyListener* keys = nullptr;
    // Once this is made, the decoding ends after the chunk in hand, or at
    // once while it waits for standard input; what was read is decoded.
    const StopRequest* stop = nullptr;
    // Which channels are analysed: each apart (0), or only channel
    // `channel` (1 for the first).
    int channel = 0;
    // Which stream of a container of several is analysed (as ffprobe
    // numbers them, from 0); -1: its default stream of sound.
    int stream = -1;
    // The keys are kept in FileDecoding::keys; without, only counted, so
    // that memory stays the same however many keys a recording holds.
    bool keepKeys = true;
    // Hears each time a stream has delivered nothing for another
    // KeyWindows::ShortPause while it is waited for, after the keys that
    // waited for what follows them were judged and told (on this thread,
    // from within the wait).
    std::function<void()> idle;
};

// Decodes one recording, the file at `path` or standard input for "-",
// headerless samples when `raw` is given: each of its channels is analysed
// apart (ChannelDecoder: brought to the rate analysed and cut into blocks),
// a chunk at a time, and their keys merged into one stream (KeyMerger),
// with the channel that heard each. A recording of more channels than
// SoundInput::MostChannelsApart is analysed as their average. When the
// data turns out truncated or corrupt, the keys decoded before the fault
// are kept beside the error.
FileDecoding DecodeFile(const std::string& path, const std::optional<RawFormat>& raw = std::nullopt,
                        const DecodeHooks& hooks = {});

// Frames read from the recording at a time, at most.
inline constexpr std::int64_t ChunkFrames = 16384;

}  // namespace tonehark
