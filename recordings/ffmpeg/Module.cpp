// The module through which the program reads what only FFmpeg reads
// (MediaModule.h): loaded the first time a recording needs it.

#include "recordings/MediaModule.h"
#include "recordings/ffmpeg/FfmpegInput.h"
#include "recordings/ffmpeg/FfmpegLog.h"
#include "recordings/ffmpeg/FfmpegRedaction.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace tonehark::ffmpeg {

namespace {

// No block that FFmpeg allocates may be larger, whatever a damaged header
// claims: the largest a frame of video takes (8K) fits.
constexpr std::size_t LargestBlock = std::size_t{64} << 20;

class FfmpegModule : public MediaModule {
public:
    FfmpegModule()
    {
        QuietenLogging();
        av_max_alloc(LargestBlock);
    }

    MediaOpening open(ByteSource& source, bool seekable, int stream) override
    {
        return FfmpegInput::Open(source, seekable, stream);
    }

    std::string redact(const std::string& in, const std::string& out, const std::string& outName,
                       const std::vector<MutedSpan>& spans) override
    {
        return Redact(in, out, outName, spans);
    }
};

}  // namespace

}  // namespace tonehark::ffmpeg

extern "C" __attribute__((visibility("default"))) tonehark::MediaModule* tonehark_media_module()
{
    static tonehark::ffmpeg::FfmpegModule module;
    return &module;
}
