#pragma once

#include <pcap/pcap.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tonehark {

// The first bytes of a capture file: libpcap's own format (either byte
// order, micro- or nanosecond times) or pcapng.
bool IsCaptureMagic(std::span<const std::uint8_t> first);

// Whether the input named `path` ("-": standard input) is a packet
// capture, from its first four bytes, read without taking them: a regular
// file's from where it stands, standard input's pipe by duplicating them
// (tee), so that whatever reads it next still has them. The pipe is waited
// for, until `stopFd` (if given) turns readable. Anything else (a named
// pipe, a device) is not taken for a capture.
bool LooksLikeCapture(const std::string& path, int stopFd = -1);

// The packets of a capture file (pcap or pcapng, read with libpcap), from a
// file or a stream (a pipe: tcpdump -w -). A stream is read as it comes:
// while it delivers nothing, `idle` is called every `interval`, and the
// wait ends when `stopFd` turns readable.
class PacketSource {
public:
    explicit PacketSource(const std::string& path, int stopFd = -1);
    ~PacketSource();
    PacketSource(const PacketSource&) = delete;
    PacketSource& operator=(const PacketSource&) = delete;

    bool ok() const { return Pcap != nullptr; }
    // Why it did not open, or why reading ended early (libpcap's words:
    // "truncated dump file; tried to read 16 header bytes, only got 5").
    const std::string& error() const { return Error; }
    int linkType() const;

    void onIdle(std::function<void()> idle, std::chrono::milliseconds interval);

    struct Packet {
        double time = 0;  // seconds since 1970, UTC
        std::span<const std::uint8_t> data;
        bool cut = false;  // shorter than on the wire (the snapshot length)
    };
    // The next packet, valid until the next call; false at the end, after
    // an error (error()), or when the wait was stopped (stopped()).
    bool next(Packet& packet);
    bool stopped() const;
    // Bytes read so far.
    std::int64_t bytesRead() const { return BytesRead; }

private:
    struct Stream;
    static ssize_t ReadStream(void* cookie, char* buffer, std::size_t size);

    pcap_t* Pcap = nullptr;
    FILE* File = nullptr;
    std::unique_ptr<Stream> Live;
    std::int64_t BytesRead = 0;
    std::string Error;
};

}  // namespace tonehark
