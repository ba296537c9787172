// A minimal DTMF decoder, the floor that the decode benchmark holds a
// process of ours against: it reads 16-bit samples at 8 kHz without a header
// from a file, runs eight Goertzel filters on blocks of 20 ms and prints a
// key when both groups' strongest tones stand out, with nothing else loaded
// but the C library.

#include <cmath>
#include <cstdio>
#include <cstdint>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonehark_bench_minimal_decoder FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        return 2;
    }
    static const double tones[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
    static const char keys[4][5] = {"123A", "456B", "789C", "*0#D"};
    double coefficient[8];
    for (int t = 0; t < 8; ++t) {
        coefficient[t] = 2 * std::cos(2 * M_PI * tones[t] / 8000);
    }
    std::int16_t block[160];
    char last = 0;
    while (std::fread(block, sizeof block, 1, file) == 1) {
        double power[8];
        double total = 0;
        for (int t = 0; t < 8; ++t) {
            double s1 = 0;
            double s2 = 0;
            for (const std::int16_t sample : block) {
                const double s = sample + coefficient[t] * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            power[t] = s1 * s1 + s2 * s2 - coefficient[t] * s1 * s2;
            total += power[t];
        }
        int low = 0;
        int high = 4;
        for (int t = 1; t < 4; ++t) {
            low = power[t] > power[low] ? t : low;
            high = power[t + 4] > power[high] ? t + 4 : high;
        }
        const char key = power[low] + power[high] > 0.8 * total && power[low] > 1e9 ? keys[low][high - 4] : 0;
        if (key != 0 && key != last) {
            std::putchar(key);
        }
        last = key;
    }
    std::putchar('\n');
    std::fclose(file);
    return 0;
}
