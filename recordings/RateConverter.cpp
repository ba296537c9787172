#include "recordings/RateConverter.h"

#include <algorithm>

namespace tonehark {

unsigned long RateConverter::quality()
{
    // The samples end up rounded to 16 bits, so libsoxr's 16-bit recipe
    // keeps all that counts; its wider roll-off lies far above the highest
    // tone (1,633 Hz) at every rate, well inside 5,512 Hz, and its filters
    // are the shortest of the recipes that keep aliases out of the band.
    return SOXR_LQ;
}

RateConverter::RateConverter(double inputRate, double outputRate)
{
    if (inputRate == outputRate) {
        return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(quality(), 0);
    // One thread: the decoder keeps to one core.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t failed = nullptr;
    Converter = soxr_create(inputRate, outputRate, 1, &failed, &io, &q, &runtime);
    if (failed != nullptr) {
        Error = failed;
        Converter = nullptr;
        return;
    }
    Piece.resize(PieceSize);
}

RateConverter::~RateConverter()
{
    if (Converter != nullptr) {
        soxr_delete(Converter);
    }
}

void RateConverter::convert(const float* in, std::size_t count, const Sink& sink)
{
    if (Converter != nullptr) {
        run(in, count, sink);
    } else if (Error.empty()) {
        for (std::size_t at = 0; at < count; at += PieceSize) {
            sink(in + at, std::min(PieceSize, count - at));
        }
    }
}

void RateConverter::finish(const Sink& sink)
{
    if (Converter != nullptr) {
        run(nullptr, 0, sink);
    }
}

void RateConverter::run(const float* in, std::size_t count, const Sink& sink)
{
    // The output is taken a piece at a time until libsoxr has taken all the
    // input and has nothing more ready; a null input asks it for what it
    // still holds, until nothing more comes.
    std::size_t taken = 0;
    for (;;) {
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        const soxr_error_t failed = soxr_process(Converter, in ? in + taken : nullptr, in ? count - taken : 0, &inDone,
                                                 Piece.data(), Piece.size(), &outDone);
        if (failed != nullptr) {
            Error = failed;
            return;
        }
        taken += inDone;
        if (outDone > 0) {
            sink(Piece.data(), outDone);
        }
        if (outDone < Piece.size() && (in == nullptr ? outDone == 0 : taken == count)) {
            return;
        }
    }
}

}  // namespace tonehark
