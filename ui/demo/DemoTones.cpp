// Writes a DTMF key sequence to standard output as raw 16-bit little-endian
// mono samples at 11,025 Hz, for playing into a virtual input:
//   tonehark_demo_tones [KEYS [ON_MS OFF_MS]]
// Each key sounds ON_MS milliseconds and is followed by OFF_MS of silence.

#include "tones/RawSamples.h"
#include "tones/ToneGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 1 && argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s [KEYS [ON_MS OFF_MS]]\n", argv[0]);
        return 2;
    }
    const std::string keys = argc >= 2 ? argv[1] : "0123456789*#ABCD";
    tonehark::DtmfOptions options;
    options.onMs = 250;
    options.offMs = 250;
    options.lowDbfs = -10;
    options.highDbfs = -10;
    if (argc == 4) {
        options.onMs = std::atof(argv[2]);
        options.offMs = std::atof(argv[3]);
    }
    try {
        const auto samples = tonehark::GenerateDtmf(keys, options);
        tonehark::WriteRawSamples(std::cout, samples);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return std::cout.flush() ? 0 : 1;
}
