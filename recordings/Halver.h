#pragma once

#include <cstddef>
#include <vector>

namespace tonehark {

// Halves the rate of one channel: a half-band low-pass filter (a windowed
// sine cardinal, Kaiser-weighted) and every second sample kept. It keeps
// what the keys' analysis looks at, up to 3,420 Hz, and keeps out of it what
// would fold into it; above 3,420 Hz it may let aliases through, which the
// analysis never reads. Each output sample is a fixed sum of the input
// around it, so the output lines up with the input: output sample k stands
// for input sample 2k.
class Halver {
public:
    explicit Halver(double inputRate);

    // Appends to `out` the output samples that the input so far completes.
    void push(const float* in, std::size_t count, std::vector<float>& out);
    // After the last input: the output samples up to its end, as if
    // silence followed.
    void finish(std::vector<float>& out);

    // The filter's taps, symmetric around the centre.
    const std::vector<float>& filter() const { return Taps; }

private:
    void produce(std::vector<float>& out);

    std::vector<float> Taps;    // the filter, symmetric around its centre
    // The taps that are not zero: the centre's, and every second one from
    // its neighbours on (a half-band filter's), an odd distance away.
    float Centre = 0;
    std::vector<float> Odd;
    std::vector<float> Centres;  // the samples at the outputs' centres
    std::vector<float> Between;  // the samples between them
    std::vector<float> Kept;    // the input not yet wholly used
    std::size_t Used = 0;       // input samples before Kept's first
    std::size_t Produced = 0;   // output samples so far
    std::size_t Received = 0;   // input samples so far
};

}  // namespace tonehark
