#include "bench/CaptureFiles.h"

#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"
#include "tones/ToneGenerator.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cmath>

namespace tonehark::bench {

CallSound MakeCallSound(const std::filesystem::path& folder, double seconds, const std::filesystem::path& wav)
{
    CallSound sound;
    std::vector<std::int16_t> samples;
    DtmfOptions options;
    options.sampleRate = 8000;
    options.noiseDbfs = -45;
    for (unsigned seed = 1; static_cast<double>(samples.size()) < seconds * 8000; ++seed) {
        options.seed = seed;
        const std::vector<std::int16_t> keys = GenerateDtmf(ShuffledKeys(seed).substr(0, 10), options);
        samples.insert(samples.end(), keys.begin(), keys.end());
        const std::vector<std::int16_t> pause = GenerateNoise(8.0, -45, seed);  // enough for 8 s at 8 kHz
        samples.insert(samples.end(), pause.begin(), pause.begin() + std::min<std::size_t>(pause.size(), 8 * 8000));
    }
    samples.resize(static_cast<std::size_t>(seconds * 8000));
    const std::filesystem::path raw = folder / (wav.stem().string() + "-source.wav");
    testing::WriteAll(raw, testing::CraftWav(8000, samples));
    const std::filesystem::path ulaw = folder / (wav.stem().string() + ".ul");
    testing::ProgramRun run = testing::RunProgram("/usr/bin/sox", {raw.string(), "-t", "ul", ulaw.string()});
    if (run.status != 0) {
        sound.error = "sox: " + run.err;
        return sound;
    }
    run = testing::RunProgram("/usr/bin/sox",
                              {"-t", "ul", "-r", "8000", "-c", "1", ulaw.string(), "-b", "16", "-e", "signed", wav.string()});
    if (run.status != 0) {
        sound.error = "sox: " + run.err;
        return sound;
    }
    const std::string bytes = testing::ReadAll(ulaw);
    sound.ulaw.assign(bytes.begin(), bytes.end());
    return sound;
}

std::string WriteCalls(const std::filesystem::path& path, const std::vector<std::uint8_t>& sound, int calls,
                       double callSeconds, std::int64_t bytes)
{
    pcap_t* dead = ::pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dump = ::pcap_dump_open(dead, path.c_str());
    if (dump == nullptr) {
        std::string error = ::pcap_geterr(dead);
        ::pcap_close(dead);
        return error;
    }
    constexpr std::size_t Payload = 160;
    std::vector<std::uint8_t> frame(14 + 20 + 8 + 12 + Payload, 0);
    frame[12] = 0x08;  // IPv4
    std::uint8_t* ip = frame.data() + 14;
    const std::size_t ipLength = 20 + 8 + 12 + Payload;
    ip[0] = 0x45;
    ip[2] = static_cast<std::uint8_t>(ipLength >> 8);
    ip[3] = static_cast<std::uint8_t>(ipLength);
    ip[8] = 64;
    ip[9] = 17;
    std::uint8_t* udp = ip + 20;
    udp[4] = static_cast<std::uint8_t>((8 + 12 + Payload) >> 8);
    udp[5] = static_cast<std::uint8_t>(8 + 12 + Payload);
    std::uint8_t* rtp = udp + 8;
    rtp[0] = 0x80;
    const auto ticksPerCall = static_cast<std::int64_t>(callSeconds * 50);
    // Each record of the file: a header of 16 bytes, and the frame.
    const std::int64_t records = bytes / static_cast<std::int64_t>(16 + frame.size());
    std::int64_t written = 0;
    for (std::int64_t tick = 0; written < records; ++tick) {
        for (int c = 0; c < calls && written < records; ++c, ++written) {
            // Each slot's calls overlap the others': a new one every
            // callSeconds, begun at a time of the slot's own.
            const std::int64_t shifted = tick + c * ticksPerCall / calls;
            const std::int64_t call = shifted / ticksPerCall;
            const std::int64_t inCall = shifted % ticksPerCall;
            const std::uint32_t id = static_cast<std::uint32_t>(c * 100000 + call);
            ip[12] = 10; ip[13] = static_cast<std::uint8_t>(c); ip[14] = static_cast<std::uint8_t>(call >> 8);
            ip[15] = static_cast<std::uint8_t>(call);
            ip[16] = 10; ip[17] = 200; ip[18] = 0; ip[19] = 1;
            udp[0] = 0x9c; udp[1] = 0x40;
            udp[2] = static_cast<std::uint8_t>((20000 + c) >> 8);
            udp[3] = static_cast<std::uint8_t>(20000 + c);
            const auto sequence = static_cast<std::uint16_t>(inCall);
            const auto timestamp = static_cast<std::uint32_t>(inCall * 160);
            rtp[2] = static_cast<std::uint8_t>(sequence >> 8);
            rtp[3] = static_cast<std::uint8_t>(sequence);
            rtp[4] = static_cast<std::uint8_t>(timestamp >> 24); rtp[5] = static_cast<std::uint8_t>(timestamp >> 16);
            rtp[6] = static_cast<std::uint8_t>(timestamp >> 8); rtp[7] = static_cast<std::uint8_t>(timestamp);
            rtp[8] = static_cast<std::uint8_t>(id >> 24); rtp[9] = static_cast<std::uint8_t>(id >> 16);
            rtp[10] = static_cast<std::uint8_t>(id >> 8); rtp[11] = static_cast<std::uint8_t>(id);
            const std::size_t from = static_cast<std::size_t>((inCall + c * 37) * 160) % (sound.size() / 160 * 160);
            std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(from), Payload, rtp + 12);
            pcap_pkthdr header{};
            const std::int64_t micros = 1'700'000'000'000'000 + tick * 20000 + c * 97;
            header.ts.tv_sec = micros / 1'000'000;
            header.ts.tv_usec = micros % 1'000'000;
            header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
            ::pcap_dump(reinterpret_cast<u_char*>(dump), &header, frame.data());
        }
    }
    ::pcap_dump_close(dump);
    ::pcap_close(dead);
    return {};
}

}  // namespace tonehark::bench
