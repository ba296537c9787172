/*
 * Converts mono float samples from one rate to another in a single high-quality soxr call, and
 * throws on failure.
 */
#include "tones/Resample.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace tonehark {

std::vector<float> Resample(const std::vector<float>& samples, double fromRate, double toRate)
{
    // Equal rates return a copy untouched.
    if (fromRate == toRate) {
        return samples;
    }
    // Sized by the rate ratio: 1000 samples from 44,100 to 8,000 Hz give 181.
    std::vector<float> out(static_cast<std::size_t>(std::lround(static_cast<double>(samples.size()) * toRate / fromRate)));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t failed = soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr,
                                             out.data(), out.size(), &done, &io, &quality, nullptr);
    if (failed != nullptr) {
        throw std::runtime_error(std::string("cannot convert the sample rate: ") + failed);
    }
    // Cut to the number of samples soxr really produced.
    out.resize(done);
    return out;
}

}  // namespace tonehark
