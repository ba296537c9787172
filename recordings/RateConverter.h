#pragma once

#include <soxr.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tonehark {

// Converts one channel of samples from one rate to another with libsoxr, in
// chunks, so that memory stays flat however long the recording is and
// whatever the ratio of the rates: the output is handed on in pieces of at
// most PieceSize samples as it comes. At equal rates the samples pass
// unchanged. The output lines up with the input: the first output sample
// stands for the first input sample.
class RateConverter {
public:
    RateConverter(double inputRate, double outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Empty unless libsoxr refused the conversion.
    const std::string& error() const { return Error; }

    // Receives the converted samples, a piece at a time.
    using Sink = std::function<void(const float* samples, std::size_t count)>;
    static constexpr std::size_t PieceSize = 8192;

    // Converts `count` samples and hands what is ready so far to `sink`.
    void convert(const float* in, std::size_t count, const Sink& sink);

    // After the last input: hands on what the converter still holds.
    void finish(const Sink& sink);

    // The libsoxr quality recipe used (SOXR_LQ and friends).
    static unsigned long quality();

private:
    void run(const float* in, std::size_t count, const Sink& sink);

    soxr_t Converter = nullptr;
    std::vector<float> Piece;
    std::string Error;
};

}  // namespace tonehark
