#include "decode/RateConverter.h"

#include <cmath>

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
    : Ratio(outputRate / inputRate)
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
    }
}

RateConverter::~RateConverter()
{
    if (Converter != nullptr) {
        soxr_delete(Converter);
    }
}

void RateConverter::convert(const float* in, std::size_t count, std::vector<float>& out)
{
    out.clear();
    if (Converter == nullptr) {
        if (Error.empty()) {
            out.assign(in, in + count);
        }
        return;
    }
    run(in, count, out);
}

void RateConverter::finish(std::vector<float>& out)
{
    out.clear();
    if (Converter != nullptr) {
        run(nullptr, 0, out);
    }
}

void RateConverter::run(const float* in, std::size_t count, std::vector<float>& out)
{
    // A null input asks libsoxr for what it still holds; it is drained until
    // nothing more comes.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count) * Ratio)) + 256;
    std::size_t used = 0;
    std::size_t taken = 0;
    for (;;) {
        out.resize(used + room);
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        const soxr_error_t failed =
            soxr_process(Converter, in ? in + taken : nullptr, in ? count - taken : 0, &inDone, out.data() + used, room, &outDone);
        if (failed != nullptr) {
            Error = failed;
            break;
        }
        taken += inDone;
        used += outDone;
        if (outDone < room && (in == nullptr ? outDone == 0 : taken == count)) {
            break;
        }
    }
    out.resize(used);
}

}  // namespace tonehark
