#include "recordings/MpegInput.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace tonehark {

namespace {

// The longest MPEG audio frame, in bytes (layer II at 384 kbit/s and 8 kHz
// comes to 2,880), rounded up.
constexpr std::size_t LongestFrame = 4096;

const char* const NoFrame = "Truncated or corrupt MPEG data: no frame in it could be decoded";

}  // namespace

MpegInput::MpegInput(ByteSource& source)
    : Source(source),
      In(FeedBytes)
{
    mpg123_init();
    int error = MPG123_OK;
    Handle = mpg123_new(nullptr, &error);
    if (Handle == nullptr) {
        Error = std::string("Cannot start the MPEG decoder: ") + mpg123_plain_strerror(error);
        return;
    }
    // Quiet: the decoder writes nothing of its own to standard error. The
    // encoder's delay and padding are left out, as a player leaves them.
    // ID3v2 tags are passed over without being kept.
    mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
    mpg123_param(Handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    mpg123_format_none(Handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
        mpg123_format(Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_open_feed(Handle) != MPG123_OK) {
        Error = std::string("Cannot start the MPEG decoder: ") + mpg123_strerror(Handle);
        return;
    }

    // The first frame's header tells the format. What comes before it is
    // bounded: tags and junk of a few megabytes are passed over, no more.
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(Handle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(Handle, &Rate, &Channels, &encoding);
            // Known now only from the stream's own count; later the decoder
            // reckons with the frames it has seen.
            Counted = mpg123_length(Handle);
            return;
        }
        if (result != MPG123_NEED_MORE || Fed >= ByteSource::PeekBound || !feed()) {
            Error = NoFrame;
            return;
        }
    }
}

MpegInput::~MpegInput()
{
    if (Handle != nullptr) {
        mpg123_delete(Handle);
    }
}

std::optional<std::int64_t> MpegInput::frames() const
{
    if (Counted <= 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(Counted);
}

bool MpegInput::feed()
{
    const std::int64_t got = Source.read(In.data(), static_cast<std::int64_t>(In.size()));
    if (got <= 0) {
        return false;
    }
    mpg123_feed(Handle, In.data(), static_cast<std::size_t>(got));
    Fed += got;
    return true;
}

std::int64_t MpegInput::read(float* samples, std::int64_t count)
{
    std::int64_t total = 0;
    while (total < count && ok() && Error.empty()) {
        if (PendingFrames > 0) {
            const std::int64_t n = std::min(PendingFrames, count - total);
            std::memcpy(samples + total * Channels, Pending, static_cast<std::size_t>(n * Channels) * sizeof(float));
            Pending += n * Channels;
            PendingFrames -= n;
            total += n;
            Given += n;
            continue;
        }
        if (Ended) {
            break;
        }
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(Handle, &number, &audio, &bytes);
        if (result == MPG123_OK) {
            Pending = reinterpret_cast<const float*>(audio);
            PendingFrames = static_cast<std::int64_t>(bytes / sizeof(float)) / Channels;
        } else if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(Handle, &rate, &channels, &encoding);
            if (rate != Rate || channels != Channels) {
                Error = "Corrupt MPEG data: the sample rate or the channels change after " + std::to_string(Given) +
                        " frames";
            }
        } else if (result == MPG123_NEED_MORE) {
            // What has been decoded is given out before more is waited for.
            if (total > 0) {
                break;
            }
            if (!feed()) {
                Ended = true;
                // A stream that counts its frames tells a cut by the count.
                if (!frames() && leftOverIsACutFrame()) {
                    Error = "Truncated or corrupt MPEG data: it ends in the middle of a frame, after " +
                            std::to_string(Given) + " frames";
                }
            }
        } else if (result == MPG123_DONE) {
            Ended = true;
        } else {
            Error = "Truncated or corrupt MPEG data: the decoder stopped after " + std::to_string(Given) + " frames";
        }
    }
    return total;
}

bool MpegInput::leftOverIsACutFrame()
{
    long left = 0;
    double unused = 0;
    if (Source.readError() != 0 || mpg123_getstate(Handle, MPG123_BUFFERFILL, &left, &unused) != MPG123_OK ||
        left <= 0) {
        return false;
    }
    // Tags and junk at the end make no frame however they are filled in.
    const std::vector<unsigned char> zeros(LongestFrame, 0);
    mpg123_feed(Handle, zeros.data(), zeros.size());
    // (Bytes that the decoder took for the start of a frame of another
    // format announce it first.)
    for (int tries = 0; tries < 2; ++tries) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(Handle, &number, &audio, &bytes);
        if (result != MPG123_NEW_FORMAT) {
            return result == MPG123_OK && bytes > 0;
        }
    }
    return false;
}

}  // namespace tonehark
