#include "recordings/SoundInput.h"

#include "recordings/QuietStandardError.h"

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

// The size that a WAV-like header announces for its data chunk, when the
// file is shorter. libsndfile fits the data to the file and notes the
// disagreement in its log as "data : <announced> (should be <present>)".
// Placeholders that writers use when they cannot know the length (a WAV
// written to a pipe announces 0xFFFFFFFF or nearly 2 GiB) are not a cut.
std::optional<std::pair<unsigned long long, unsigned long long>> DataCut(SNDFILE* file)
{
    std::vector<char> log(1 << 14, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    std::istringstream lines(std::string(log.data()));
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long announced = 0;
        unsigned long long present = 0;
        if (std::sscanf(line.c_str(), "data : %llu (should be %llu)", &announced, &present) == 2 &&
            announced > present && announced < 0x7FFFF000ULL) {
            return std::make_pair(announced, present);
        }
    }
    return std::nullopt;
}

// Why sf_open_fd or sf_open_virtual failed. libsndfile says a file "does
// not exist or is not a regular file" when the MPEG decoder under it cannot
// start on the data; the file was opened here, so that is the cause.
std::string OpenFailure()
{
    const std::string words = Words(sf_strerror(nullptr));
    if (words.rfind("File does not exist or is not a regular file", 0) == 0) {
        return "Truncated or corrupt MPEG data: no frame in it could be decoded";
    }
    return words;
}

}  // namespace

SoundInput::SoundInput(const std::string& path, const std::optional<RawFormat>& raw, int stopFd)
{
    const bool standardInput = path == StandardInputArgument;
    int fd = STDIN_FILENO;
    if (!standardInput) {
        // A named pipe would hold open() until a writer comes, where no stop
        // can end the wait; opened without waiting, it is read as a pipe,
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
    if (S_ISREG(status.st_mode) && status.st_size == 0) {
        Error = "File is empty";
        return;
    }

    if (raw) {
        // Nothing in the data says what it is; libsndfile takes it as told.
        Info.format = SF_FORMAT_RAW | raw->encoding;
        Info.samplerate = raw->sampleRate;
        Info.channels = raw->channels;
    }

    // libsndfile and the decoders under it may write to standard error
    // themselves; each call into them is made with it quietened.
    const QuietStandardError quiet;
    if (::lseek(fd, 0, SEEK_CUR) >= 0) {
        File = sf_open_fd(fd, SFM_READ, &Info, SF_FALSE);
    } else {
        // A pipe: libsndfile's own reading of pipes cannot go back to the
        // start of a header, which some formats (FLAC) need.
        Pipe = std::make_unique<PipeInput>(fd);
        Pipe->stopOn(stopFd);
        File = Pipe->open(Info);
    }
    if (File == nullptr) {
        if (stopped()) {
            return;  // nothing went wrong; the run ends
        }
        if (Pipe && Pipe->readError() != 0) {
            Error = std::strerror(Pipe->readError());
        } else if (Pipe && Pipe->outgrown()) {
            Error = "The header reaches beyond the first " + std::to_string(PipeInput::HeaderBound >> 20) +
                    " MiB, all that is kept of a pipe; decode it as a file";
        } else {
            Error = OpenFailure();
        }
        return;
    }
    if (Info.channels < 1 || Info.samplerate < 1) {
        Error = "The file names no sample rate or no channels";
    } else if (Info.samplerate < LowestSampleRate || Info.samplerate > HighestSampleRate) {
        Error = "Unusable sample rate in the header: " + std::to_string(Info.samplerate) + " Hz (" +
                std::to_string(LowestSampleRate) + " to " + std::to_string(HighestSampleRate) + " Hz are read)";
    }
    if (!Error.empty()) {
        sf_close(File);
        File = nullptr;
        return;
    }
    const int encoding = Info.format & SF_FORMAT_SUBMASK;
    WholeNumbers = encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8;
    if (Pipe) {
        Pipe->streamFrames(streamedFrameBytes());
    }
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
    if (File != nullptr) {
        const QuietStandardError quiet;
        sf_close(File);
    }
    if (Fd >= 0) {
        ::close(Fd);
    }
}

std::optional<std::int64_t> SoundInput::frames() const
{
    if (File == nullptr || Info.frames == SF_COUNT_MAX || Info.frames < 0) {
        return std::nullopt;
    }
    // Headerless samples on a pipe: libsndfile reckons with the pipe's
    // length, which is not known.
    if (Pipe && (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        return std::nullopt;
    }
    return Info.frames;
}

std::int64_t SoundInput::read(float* mono, std::int64_t count)
{
    if (File == nullptr || Ended) {
        return 0;
    }
    const QuietStandardError quiet;
    std::int64_t total = 0;
    while (total < count && !Ended) {
        const std::int64_t asked = std::clamp<std::int64_t>(ReadSamples / Info.channels, 1,
                                                            std::min(count - total, LibraryFrames));
        const std::int64_t got = readOnce(mono + total, asked);
        total += got;
        FramesRead += got;
        if (got == 0) {
            Ended = true;
            takeDownWhyItEnded();
        } else if (got < asked) {
            break;  // a stream that has no more for now, or the end
        }
    }
    return total;
}

std::int64_t SoundInput::readOnce(float* mono, std::int64_t count)
{
    const int channels = Info.channels;
    const auto samples = static_cast<std::size_t>(count * channels);
    sf_count_t got = 0;
    if (WholeNumbers) {
        Stored.resize(samples);
        got = sf_readf_short(File, Stored.data(), count);
        const std::int16_t* in = Stored.data();
        if (channels == 1) {
            for (sf_count_t i = 0; i < got; ++i) {
                mono[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
            }
        } else if (channels == 2) {
            // The sum of two 16-bit samples and its half, scaled by a power
            // of two, are exact in a float.
            for (sf_count_t i = 0; i < got; ++i) {
                mono[i] = static_cast<float>(in[2 * i] + in[2 * i + 1]) * (1.0f / 65536.0f);
            }
        } else {
            for (sf_count_t i = 0; i < got; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) {
                    sum += in[i * channels + c];
                }
                mono[i] = static_cast<float>(sum) / static_cast<float>(channels) * (1.0f / 32768.0f);
            }
        }
    } else if (channels == 1) {
        got = sf_readf_float(File, mono, count);
    } else {
        Decoded.resize(samples);
        got = sf_readf_float(File, Decoded.data(), count);
        const float* in = Decoded.data();
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) {
                sum += in[i * channels + c];
            }
            mono[i] = sum / static_cast<float>(channels);
        }
    }
    return std::max<sf_count_t>(got, 0);
}

void SoundInput::takeDownWhyItEnded()
{
    if (sf_error(File) != SF_ERR_NO_ERROR && (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // libsndfile calls every failure of the MPEG decoder an
        // "Unspecified internal error"; it comes of the data.
        Error = "Truncated or corrupt MPEG data: the decoder stopped after " + std::to_string(FramesRead) + " frames";
    } else if (sf_error(File) != SF_ERR_NO_ERROR) {
        Error = Words(sf_strerror(File));
    } else if (Pipe && Pipe->readError() != 0) {
        Error = std::strerror(Pipe->readError());
    }
}

bool SoundInput::endedWhole()
{
    if (File == nullptr || !Error.empty()) {
        return false;
    }
    const QuietStandardError quiet;
    if (const auto cut = DataCut(File)) {
        std::ostringstream cause;
        cause << "Truncated: the data ends after " << cut->second << " of the " << cut->first
              << " bytes that the header announces";
        Error = cause.str();
        return false;
    }
    const auto expected = frames();
    // The length of an MP3 file without a frame index is an estimate from
    // its size, so only a clear shortfall counts there.
    const bool estimated = (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    const std::int64_t slack = estimated && expected ? 4608 + *expected / 100 : 0;
    if (expected && FramesRead + slack < *expected) {
        std::ostringstream cause;
        cause << "Truncated or corrupt data: it ends after " << FramesRead << " of " << *expected << " frames";
        Error = cause.str();
        return false;
    }
    // A seekable Ogg stream whose end libsndfile could not find has lost its
    // last pages.
    if (!expected && !Pipe && (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        Error = "Truncated or corrupt data: the stream has no end";
        return false;
    }
    return true;
}

}  // namespace tonehark
