#pragma once

#include <string>
#include <vector>

struct AVFormatContext;

namespace tonehark::ffmpeg {

// The container's streams as an error lists them, one after the other:
// "0: video (h264), 1: sound (aac, 48000 Hz, 2 channels)".
std::string StreamList(const AVFormatContext* format);

// The numbers of the container's streams of sound.
std::vector<int> SoundStreams(const AVFormatContext* format);

}  // namespace tonehark::ffmpeg
