#pragma once

// The floor of capturing: a plain ALSA capture loop on a thread of its own,
// reading the input in blocks of 512 samples, mono, 16 bits, at 11,025 Hz,
// with the program's period (50 ms) and buffer (500 ms), and doing nothing
// with them. What the program's capture costs beyond it is its own.

#include <alsa/asoundlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace tonehark::bench {

class PlainCapture {
public:
    // Opens `pcm` and starts reading; error() tells why it did not.
    explicit PlainCapture(const std::string& pcm);
    // Stops reading (within about 100 ms) and closes the device.
    ~PlainCapture();
    PlainCapture(const PlainCapture&) = delete;
    PlainCapture& operator=(const PlainCapture&) = delete;

    std::string error() const { return Error; }
    // Blocks read so far.
    long blocks() const { return Blocks.load(); }

private:
    void read();

    snd_pcm_t* Pcm = nullptr;
    std::string Error;
    std::atomic<bool> Stop{false};
    std::atomic<long> Blocks{0};
    std::thread Reader;
};

}  // namespace tonehark::bench
