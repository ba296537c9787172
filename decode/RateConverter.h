#pragma once

#include <soxr.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tonehark {

// Converts one channel of samples from one rate to another with libsoxr, in
// chunks, so that memory stays flat however long the recording is. At equal
// rates the samples pass unchanged. The output lines up with the input: the
// first output sample stands for the first input sample.
class RateConverter {
public:
    RateConverter(double inputRate, double outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Empty unless libsoxr refused the conversion.
    const std::string& error() const { return Error; }

    // Converts `count` samples; `out` receives what is ready so far (it is
    // cleared first).
    void convert(const float* in, std::size_t count, std::vector<float>& out);

    // After the last input: what the converter still holds.
    void finish(std::vector<float>& out);

    // The libsoxr quality recipe used (SOXR_LQ and friends).
    static unsigned long quality();

private:
    void run(const float* in, std::size_t count, std::vector<float>& out);

    soxr_t Converter = nullptr;
    double Ratio = 1.0;
    std::string Error;
};

}  // namespace tonehark
