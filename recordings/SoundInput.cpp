#include "recordings/SoundInput.h"

#include "recordings/FileInput.h"
#include "recordings/QuietStandardError.h"
#include "recordings/RecordingEnd.h"
#include "recordings/RecordingStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace tonehark {

namespace {

// libsndfile's sentences end with a full stop; the line that reports them
// does not need it.
std::string Words(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '.' || s.back() == ' ' || s.back() == '\n')) {
        s.pop_back();
    }
    return s;
}

}  // namespace

SoundInput::SoundInput(const std::string& path, const std::optional<RawFormat>& raw, int stopFd, int stream)
    : Stream(stream)
{
    const bool standardInput = path == StandardInputArgument;
    int fd = STDIN_FILENO;
    if (!standardInput) {
        // A named pipe would hold open() until a writer comes, where no stop
        // can end the wait; opened without waiting, it is read as a stream,
        // and the wait for its data can be stopped.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            Error = std::strerror(errno);
            return;
        }
        Fd = fd;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        Error = std::strerror(errno);
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        Error = std::strerror(EISDIR);
        return;
    }
    // Only a regular file is read as one. A pipe, a character device (a
    // radio interface's, or /dev/zero) and the like are read in order
    // until they end, whether or not they let themselves be seeked.
    if (S_ISREG(status.st_mode)) {
        Source = std::make_unique<FileInput>(fd);
    } else {
        auto pipe = std::make_unique<PipeInput>(fd);
        pipe->stopOn(stopFd);
        Pipe = pipe.get();
        Source = std::move(pipe);
    }

    // libsndfile and the decoders under it may write to standard error
    // themselves; each call into them is made with it quietened.
    const QuietStandardError quiet;
    if (Source->peek(0, 1).empty()) {
        if (!stopped()) {
            Error = Source->readError() != 0 ? std::strerror(Source->readError())
                    : standardInput          ? "Standard input is empty"
                                             : "File is empty";
        }
        return;
    }
    open(raw);
    // A recording that is a stream of sound has that stream only.
    if (ok() && Media == nullptr && Stream > 0) {
        Error = "It has no stream " + std::to_string(Stream) + ": it is one stream of sound, stream 0";
        Mpeg.reset();
        if (File != nullptr) {
            sf_close(File);
            File = nullptr;
        }
    }
}

void SoundInput::open(const std::optional<RawFormat>& raw)
{
    RecordingStart start;
    if (raw) {
        // Nothing in the data says what it is; libsndfile takes it as told.
        Info.format = SF_FORMAT_RAW | raw->encoding;
        Info.samplerate = raw->sampleRate;
        Info.channels = raw->channels;
    } else {
        start = ExamineStart([this](std::int64_t offset, std::int64_t count) { return Source->peek(offset, count); });
        if (start.kind == RecordingStart::Kind::Mpeg) {
            openMpeg();
            return;
        }
        if (!start.mended.empty()) {
            Source->mend(start.mendAt, start.mended);
        }
        WaveDataAt = start.dataAt;
        WaveDataBytes = start.dataBytes;
        if (Pipe != nullptr && start.kind == RecordingStart::Kind::TakesBytesAsTheyCome) {
            Pipe->streamFrames(1, true);
        }
    }

    File = Source->open(Info);
    if (File == nullptr) {
        if (stopped()) {
            return;
        }
        const std::string failure = openFailure(Words(sf_strerror(nullptr)));
        if (raw || !openMedia(start, failure)) {
            Error = failure;
        }
        return;
    }
    if (!formatUsable()) {
        sf_close(File);
        File = nullptr;
        return;
    }
    // Where libsndfile's reading stands once it is open, unless a WAV file's
    // chunks tell (its decoders of compressed samples have read a block).
    const int type = Info.format & SF_FORMAT_TYPEMASK;
    DataStart = WaveDataAt && (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) ? *WaveDataAt : Source->tell();
    if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && streamedFrameBytes() == 0) {
        CompressedBytes = AnnouncedDataBytes(File);
    }
    const int encoding = Info.format & SF_FORMAT_SUBMASK;
    WholeNumbers = encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8;
    if (Pipe != nullptr && streamedFrameBytes() > 0) {
        Pipe->streamFrames(streamedFrameBytes());
    }
}

void SoundInput::openMpeg()
{
    if (Pipe != nullptr) {
        Pipe->readInOrder();
        Pipe->streamFrames(1);
    }
    Mpeg = std::make_unique<MpegInput>(*Source);
    if (!Mpeg->ok()) {
        if (!stopped()) {
            Error = openFailure(Mpeg->error());
        }
        Mpeg.reset();
        return;
    }
    Info.format = SF_FORMAT_MPEG;
    Info.samplerate = Mpeg->sampleRate();
    Info.channels = Mpeg->channels();
    if (!formatUsable()) {
        Mpeg.reset();
    }
}

bool SoundInput::openMedia(const RecordingStart& start, const std::string& failure)
{
    // Not where the bytes themselves could not be read, nor where they
    // were read too far to start over.
    if (Source->readError() != 0 || (Pipe != nullptr && Pipe->outgrown()) || !Source->rewind()) {
        return false;
    }
    std::string why;
    MediaModule* module = LoadMediaModule(why);
    if (module == nullptr) {
        return false;
    }
    if (start.indexBehindSamples && Pipe != nullptr) {
        Error = "Its index lies behind its samples (an MP4 written without going back), where a pipe cannot go "
                "back for it: decode it as a file, or move the index to the front (ffmpeg -i IN -c copy -movflags "
                "+faststart OUT)";
        return true;
    }
    if (Pipe != nullptr) {
        Pipe->readInOrder();
        Pipe->streamFrames(1);
    }
    MediaOpening opening = module->open(*Source, start.indexBehindSamples, Stream);
    if (!opening.recognised && opening.error.empty()) {
        return false;
    }
    if (opening.input == nullptr) {
        // FFmpeg's words where it knew the container and libsndfile did
        // not; libsndfile's where it knew it too.
        if (!stopped()) {
            Error = failure == UnrecognisedFormat || !opening.recognised ? opening.error : failure;
        }
        return true;
    }
    Media = std::move(opening.input);
    Info.format = 0;
    Info.samplerate = Media->sampleRate();
    Info.channels = Media->channels();
    if (!formatUsable()) {
        Media.reset();
    }
    return true;
}

std::string SoundInput::openFailure(const std::string& decoders) const
{
    if (Source->readError() != 0) {
        return std::strerror(Source->readError());
    }
    if (Pipe != nullptr && Pipe->outgrown()) {
        return "The header reaches beyond the first " + std::to_string(PipeInput::HeaderBound >> 20) +
               " MiB, all that is kept of a pipe; decode it as a file";
    }
    // libsndfile says a file "does not exist or is not a regular file" when
    // the MPEG decoder under it cannot start on the data; the file was
    // opened here, so that is the cause.
    if (decoders.rfind("File does not exist or is not a regular file", 0) == 0) {
        return "Truncated or corrupt MPEG data: no frame in it could be decoded";
    }
    return decoders;
}

bool SoundInput::formatUsable()
{
    if (Info.channels < 1 || Info.samplerate < 1) {
        Error = "The file names no sample rate or no channels";
    } else if (Info.samplerate < LowestSampleRate || Info.samplerate > HighestSampleRate) {
        Error = "Unusable sample rate in the header: " + std::to_string(Info.samplerate) + " Hz (" +
                std::to_string(LowestSampleRate) + " to " + std::to_string(HighestSampleRate) + " Hz are read)";
    }
    return Error.empty();
}

int SoundInput::streamedFrameBytes() const
{
    switch (Info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
        break;
    default:
        return 0;
    }
    int sampleBytes = 0;
    switch (Info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: sampleBytes = 1; break;
    case SF_FORMAT_PCM_16: sampleBytes = 2; break;
    case SF_FORMAT_PCM_24: sampleBytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: sampleBytes = 4; break;
    case SF_FORMAT_DOUBLE: sampleBytes = 8; break;
    default: return 0;
    }
    return sampleBytes * Info.channels;
}

SoundInput::~SoundInput()
{
    const QuietStandardError quiet;
    Mpeg.reset();
    Media.reset();
    if (File != nullptr) {
        sf_close(File);
    }
    if (Fd >= 0) {
        ::close(Fd);
    }
}

std::optional<std::int64_t> SoundInput::frames() const
{
    if (Mpeg != nullptr) {
        return Mpeg->frames();
    }
    if (Media != nullptr) {
        return Media->frames();
    }
    if (File == nullptr || Info.frames <= 0 || Info.frames == SF_COUNT_MAX) {
        return std::nullopt;
    }
    const std::int64_t frameBytes = streamedFrameBytes();
    if (frameBytes == 0) {
        return Info.frames;  // the count that the format itself keeps
    }
    // Samples as they are stored: the header's length is a claim, and
    // headerless samples have none.
    std::optional<std::int64_t> claim;
    if ((Info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW && Info.frames < PlaceholderBytes / frameBytes) {
        claim = Info.frames;
    }
    if (const auto length = Source->length()) {
        const std::int64_t present = std::max<std::int64_t>(*length - DataStart, 0) / frameBytes;
        return claim ? std::min(*claim, present) : present;
    }
    return claim;
}

bool SoundInput::chooseChannels(int only)
{
    if (only > Info.channels) {
        Error = "It has no channel " + std::to_string(only) + ", only " + std::to_string(Info.channels);
        return false;
    }
    Only = only == 0 && Info.channels > MostChannelsApart ? -1 : only;
    return true;
}

int SoundInput::outputs() const
{
    return Only == 0 ? Info.channels : 1;
}

RecordingLayout SoundInput::layout() const
{
    RecordingLayout layout;
    layout.format = Info.format;
    layout.sampleRate = Info.samplerate;
    const int type = Info.format & SF_FORMAT_TYPEMASK;
    const int encoding = Info.format & SF_FORMAT_SUBMASK;
    if (File == nullptr || type == SF_FORMAT_OGG || type == SF_FORMAT_MPEG || encoding == SF_FORMAT_VORBIS ||
        encoding == SF_FORMAT_OPUS || encoding == SF_FORMAT_MPEG_LAYER_I || encoding == SF_FORMAT_MPEG_LAYER_II ||
        encoding == SF_FORMAT_MPEG_LAYER_III) {
        layout.kind = RecordingLayout::Kind::Media;
    } else if (streamedFrameBytes() > 0) {
        layout.kind = RecordingLayout::Kind::StoredSamples;
        layout.dataStart = DataStart;
        layout.frameBytes = streamedFrameBytes();
        layout.frames = frames().value_or(0);
        layout.silence = encoding == SF_FORMAT_PCM_U8 ? 0x80 : encoding == SF_FORMAT_ULAW ? 0xFF
                         : encoding == SF_FORMAT_ALAW ? 0xD5
                                                      : 0;
    } else {
        layout.kind = RecordingLayout::Kind::Sndfile;
    }
    return layout;
}

std::vector<int> SoundInput::soundStreams() const
{
    return Media != nullptr ? Media->soundStreams() : std::vector<int>{0};
}

std::int64_t SoundInput::read(float* const* planes, std::int64_t count)
{
    if (!ok() || Ended) {
        return 0;
    }
    const QuietStandardError quiet;
    // Decoders that fill all they are asked for are asked for little at a
    // time, so that from a stream what was read is handed on once nothing
    // more has come, and a stream that pauses leaves at most that little
    // inside the decoder; from a file too, as how much they are asked for
    // at a time can change where they give up on damaged data.
    const bool fillsAll = streamedFrameBytes() == 0 && Mpeg == nullptr && Media == nullptr;
    const std::int64_t most = fillsAll ? streamFrames() : LibraryFrames;
    std::int64_t total = 0;
    while (total < count && !Ended) {
        const std::int64_t asked = std::clamp<std::int64_t>(ReadSamples / Info.channels, 1, std::min(count - total, most));
        std::vector<float*> at(planes, planes + outputs());
        for (float*& plane : at) plane += total;
        std::int64_t got = readOnce(at.data(), asked);
        if (const auto present = presentFrames(); present && FramesRead + got >= *present) {
            // The rest would be what the decoder's buffer held before.
            got = std::max<std::int64_t>(*present - FramesRead, 0);
            Ended = true;
            FramesRead += got;
            total += got;
            break;
        }
        total += got;
        FramesRead += got;
        if (got == 0) {
            Ended = true;
            takeDownWhyItEnded();
        } else if (got < asked || (Pipe != nullptr && !Pipe->ready())) {
            break;  // a stream that has no more for now, or the end
        }
    }
    return total;
}

std::optional<std::int64_t> SoundInput::presentFrames() const
{
    if (!CompressedBytes || *CompressedBytes <= 0 || *CompressedBytes >= PlaceholderBytes || Info.frames <= 0) {
        return std::nullopt;
    }
    const auto length = Source->length();
    if (!length) {
        return std::nullopt;
    }
    const std::int64_t present = std::max<std::int64_t>(*length - DataStart, 0);
    if (present >= *CompressedBytes) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(static_cast<double>(Info.frames) * static_cast<double>(present) /
                                     static_cast<double>(*CompressedBytes));
}

std::int64_t SoundInput::readFloats(float* into, std::int64_t count)
{
    if (Media != nullptr) {
        return Media->read(into, count);
    }
    return Mpeg != nullptr ? Mpeg->read(into, count) : sf_readf_float(File, into, count);
}

std::int64_t SoundInput::readOnce(float* const* planes, std::int64_t count)
{
    const int channels = Info.channels;
    const auto samples = static_cast<std::size_t>(count * channels);
    sf_count_t got = 0;
    if (WholeNumbers) {
        Stored.resize(samples);
        got = sf_readf_short(File, Stored.data(), count);
        const std::int16_t* in = Stored.data();
        if (channels == 1 || Only > 0) {
            const int c = std::max(Only, 1) - 1;
            float* out = planes[0];
            for (sf_count_t i = 0; i < got; ++i) {
                out[i] = static_cast<float>(in[i * channels + c]) * (1.0f / 32768.0f);
            }
        } else if (Only == 0) {
            for (int c = 0; c < channels; ++c) {
                float* out = planes[c];
                for (sf_count_t i = 0; i < got; ++i) {
                    out[i] = static_cast<float>(in[i * channels + c]) * (1.0f / 32768.0f);
                }
            }
        } else {
            float* out = planes[0];
            for (sf_count_t i = 0; i < got; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) {
                    sum += in[i * channels + c];
                }
                out[i] = static_cast<float>(sum) / static_cast<float>(channels) * (1.0f / 32768.0f);
            }
        }
    } else if (channels == 1) {
        got = readFloats(planes[0], count);
    } else {
        Decoded.resize(samples);
        got = readFloats(Decoded.data(), count);
        const float* in = Decoded.data();
        if (Only > 0 || Only == 0) {
            for (int o = 0; o < outputs(); ++o) {
                const int c = Only > 0 ? Only - 1 : o;
                float* out = planes[o];
                for (sf_count_t i = 0; i < got; ++i) {
                    out[i] = in[i * channels + c];
                }
            }
        } else {
            float* out = planes[0];
            for (sf_count_t i = 0; i < got; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) {
                    sum += in[i * channels + c];
                }
                out[i] = sum / static_cast<float>(channels);
            }
        }
    }
    return std::max<sf_count_t>(got, 0);
}

void SoundInput::takeDownWhyItEnded()
{
    if (Mpeg != nullptr && !Mpeg->error().empty()) {
        Error = Mpeg->error();
    } else if (Media != nullptr && !Media->error().empty()) {
        Error = Media->error();
    } else if (File != nullptr && sf_error(File) != SF_ERR_NO_ERROR) {
        Error = Words(sf_strerror(File));
    } else if (Source->readError() != 0) {
        Error = std::strerror(Source->readError());
    }
}

std::string SoundInput::waveCut(std::int64_t start, const std::optional<std::int64_t>& announced) const
{
    const auto length = Source->length();
    const std::int64_t present = length ? std::max<std::int64_t>(*length - start, 0) : 0;
    if (!announced || !length || *announced >= PlaceholderBytes || *announced <= present) {
        return {};
    }
    return "Truncated: the data ends after " + std::to_string(present) + " of the " + std::to_string(*announced) +
           " bytes that the header announces";
}

bool SoundInput::endedWhole()
{
    if (!ok() || !Error.empty()) {
        return false;
    }
    if (Media != nullptr) {
        // It judged its end itself, but for a WAV (of a codec that only
        // FFmpeg decodes): its length is that of its data, in bytes.
        Error = WaveDataAt ? waveCut(*WaveDataAt, WaveDataBytes) : std::string();
        return Error.empty();
    }
    const QuietStandardError quiet;
    const int type = Info.format & SF_FORMAT_TYPEMASK;
    std::ostringstream cause;
    if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) {
        // The data chunk announces its length in bytes, which compressed
        // samples fill in whole blocks.
        cause << waveCut(DataStart, AnnouncedDataBytes(File));
    } else if (streamedFrameBytes() > 0) {
        // AIFF, AU and the like: the samples run to the end of the data, as
        // their readers read them.
    } else if (type == SF_FORMAT_OGG && !OggStreamEnds(Source->behind(PipeInput::History))) {
        cause << "Truncated or corrupt data: the stream has no end";
    } else if (const auto expected = frames(); expected && FramesRead < *expected) {
        cause << "Truncated or corrupt data: it ends after " << FramesRead << " of " << *expected << " frames";
    }
    Error = cause.str();
    return Error.empty();
}

}  // namespace tonehark
