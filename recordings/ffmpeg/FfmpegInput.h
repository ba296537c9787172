#pragma once

#include "recordings/MediaModule.h"
#include "recordings/ffmpeg/SourceIo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVPacket;
struct SwrContext;

namespace tonehark::ffmpeg {

// One stream of sound of a container, demuxed and decoded by FFmpeg from
// the bytes of a ByteSource as they come: each packet read is decoded, and
// what was decoded is handed out before more is waited for, so that a live
// stream is decoded as it arrives. The decoding stops at the first fault;
// what FFmpeg recovered from on its own (and said so) counts as one too,
// told at the end.
class FfmpegInput : public MediaInput {
public:
    static MediaOpening Open(ByteSource& source, bool seekable, int stream);
    ~FfmpegInput() override;

    int sampleRate() const override { return Rate; }
    int channels() const override { return Channels; }
    std::optional<std::int64_t> frames() const override;
    std::int64_t read(float* samples, std::int64_t count) override;
    const std::string& error() const override { return Error; }
    std::vector<int> soundStreams() const override;

    // A container whose probe scores no more than this is not taken for
    // one (text, zeros, samples without a header).
    static constexpr int LeastScore = 25;
    // Of a stream, at most this much is probed for its container.
    static constexpr int ProbeBytes = 1 << 20;
    // Silence is given out in pieces of at most this many frames.
    static constexpr std::int64_t SilencePiece = 4096;

private:
    FfmpegInput(ByteSource& source, bool seekable);

    // Opens the container and the decoder of the stream; the reason why
    // not, or empty.
    std::string openStream(const AVInputFormat* container, int stream);
    // Decodes until a frame is pending, the stream has ended or a fault
    // came; with `mayWait` false, gives up where the source would have to
    // be waited for. Whether a frame is pending.
    bool decodeFrame(bool mayWait);
    // Reads the next packet of the stream and hands it to the decoder.
    void feed();
    // The pending frames become `count` frames of silence.
    void takeSilence(std::int64_t count);
    // Makes the decoded frame the pending one, as floats.
    void take();
    // Once the stream has ended: whether it ended where the container said.
    void judgeEnd();
    std::string fault(const std::string& words) const;

    ByteSource& Source;
    SourceIo Io;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwrContext* Convert = nullptr;
    int ConvertFrom = -1;  // the sample format Convert takes
    int Stream = -1;
    // The stream's length as the container gives it, in its time base, if
    // it does (not the length of the whole, which a video may outlast).
    std::int64_t Declared = 0;
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Pending;  // decoded and not yet given out
    std::size_t PendingAt = 0;   // frames of it given out
    std::int64_t Given = 0;
    int LargestFrame = 0;  // the most samples a frame was decoded to
    // Frames of silence to give out in place of AMR's comfort noise.
    std::int64_t Silence = 0;
    bool HeldFrame = false;  // Frame holds a decoded frame to be taken next
    bool Draining = false;  // the decoder was told that no more packets come
    bool Ended = false;
    std::string Error;
};

}  // namespace tonehark::ffmpeg
