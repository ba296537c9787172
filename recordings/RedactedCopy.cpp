#include "recordings/RedactedCopy.h"

#include "recordings/QuietStandardError.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tonehark {

namespace {

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The frames of a span at `rate`: from the frame its start falls in to the
// one after its end.
std::pair<std::int64_t, std::int64_t> Frames(const MutedSpan& span, int rate, std::int64_t frames)
{
    return {std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(span.start * rate)), 0, frames),
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(span.end * rate)), 0, frames)};
}

// Every byte copied, then the spans' samples written over with silence.
std::string CopyStoredSamples(const std::string& in, const RecordingLayout& layout, const std::vector<MutedSpan>& spans,
                              const std::string& out)
{
    const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return SystemError("Cannot read it again");
    }
    const int to = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
    if (to < 0) {
        ::close(from);
        return SystemError("Cannot write the copy");
    }
    std::string error;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = SystemError("Cannot read it again");
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t done = 0; done < got && error.empty();) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) {
                error = SystemError("Cannot write the copy");
            }
            done += std::max<ssize_t>(put, 0);
        }
        if (!error.empty()) {
            break;
        }
    }
    for (const MutedSpan& span : spans) {
        const auto [first, end] = Frames(span, layout.sampleRate, layout.frames);
        std::fill(buffer.begin(), buffer.end(), static_cast<char>(layout.silence));
        const std::int64_t perBuffer = static_cast<std::int64_t>(buffer.size()) / layout.frameBytes;
        for (std::int64_t frame = first; frame < end && error.empty(); frame += perBuffer) {
            const std::int64_t count = std::min(perBuffer, end - frame) * layout.frameBytes;
            if (::pwrite(to, buffer.data(), static_cast<std::size_t>(count), layout.dataStart + frame * layout.frameBytes) !=
                count) {
                error = SystemError("Cannot write the copy");
            }
        }
    }
    ::close(from);
    if (::close(to) != 0 && error.empty()) {
        error = SystemError("Cannot write the copy");
    }
    return error;
}

// The same format written again, frame by frame, with its metadata.
std::string WriteAgain(const std::string& in, const std::vector<MutedSpan>& spans, const std::string& out)
{
    const QuietStandardError quiet;
    SF_INFO info{};
    SNDFILE* from = sf_open(in.c_str(), SFM_READ, &info);
    if (from == nullptr) {
        return std::string("Cannot read it again: ") + sf_strerror(nullptr);
    }
    SF_INFO written = info;
    SNDFILE* to = sf_open(out.c_str(), SFM_WRITE, &written);
    if (to == nullptr) {
        sf_close(from);
        return std::string("libsndfile cannot write its format again: ") + sf_strerror(nullptr);
    }
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
        if (const char* text = sf_get_string(from, kind)) {
            sf_set_string(to, kind, text);
        }
    }
    SF_BROADCAST_INFO broadcast{};
    if (sf_command(from, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE) {
        sf_command(to, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast);
    }
    SF_CUES cues{};
    if (sf_command(from, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
        sf_command(to, SFC_SET_CUE, &cues, sizeof cues);
    }
    SF_INSTRUMENT instrument{};
    if (sf_command(from, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        sf_command(to, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }

    constexpr sf_count_t Chunk = 4096;
    std::vector<int> samples(static_cast<std::size_t>(Chunk * info.channels));
    std::string error;
    for (sf_count_t at = 0;;) {
        const sf_count_t got = sf_readf_int(from, samples.data(), Chunk);
        if (got <= 0) {
            if (sf_error(from) != SF_ERR_NO_ERROR) {
                error = std::string("Cannot read it again: ") + sf_strerror(from);
            }
            break;
        }
        for (const MutedSpan& span : spans) {
            const auto [first, end] = Frames(span, info.samplerate, at + got);
            for (sf_count_t frame = std::max<sf_count_t>(first, at); frame < end; ++frame) {
                std::fill_n(samples.begin() + (frame - at) * info.channels, info.channels, 0);
            }
        }
        if (sf_writef_int(to, samples.data(), got) != got) {
            error = std::string("Cannot write the copy: ") + sf_strerror(to);
            break;
        }
        at += got;
    }
    sf_close(from);
    if (sf_close(to) != 0 && error.empty()) {
        error = "Cannot write the copy";
    }
    return error;
}

}  // namespace

std::string WriteRedactedCopy(const std::string& in, const RecordingLayout& layout, const std::vector<MutedSpan>& spans,
                              const std::string& out, const std::string& outName)
{
    switch (layout.kind) {
    case RecordingLayout::Kind::StoredSamples: return CopyStoredSamples(in, layout, spans, out);
    case RecordingLayout::Kind::Sndfile: return WriteAgain(in, spans, out);
    case RecordingLayout::Kind::Media: break;
    }
    std::string why;
    MediaModule* module = LoadMediaModule(why);
    if (module == nullptr) {
        return why;
    }
    const QuietStandardError quiet;
    return module->redact(in, out, outName, spans);
}

}  // namespace tonehark
