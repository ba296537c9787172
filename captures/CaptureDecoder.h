#pragma once

#include "captures/StreamKeys.h"
#include "recordings/StopRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tonehark {

// What the run lends the decoding of a capture; all may be left out.
struct CaptureHooks {
    // Hears of each stream's keys and of its end.
    StreamListener* streams = nullptr;
    // Once this is made, the decoding ends after the packet in hand, or at
    // once while it waits for a stream; the streams so far are finished.
    const StopRequest* stop = nullptr;
    // Hears each time a stream has delivered nothing for another
    // KeyWindows::ShortPause, after the keys waiting were judged and told.
    std::function<void()> idle;
    // Hears now and then how far the reading has come: bytes read.
    std::function<void(std::int64_t)> progress;
};

struct CaptureDecoding {
    bool opened = false;       // libpcap took it as a capture
    std::string error;         // why it failed or ended early; empty when read whole
    bool stopped = false;      // the stop request ended it
    std::size_t keys = 0;      // of all its streams
    std::size_t streams = 0;   // RTP streams found
    std::uint64_t packets = 0; // all packets read
    double duration = 0;       // from its first packet to its last, seconds
};

// Decodes the RTP streams of the capture at `path` ("-": standard input):
// every stream of RTP over UDP (IPv4 or IPv6, on the link types that
// ReadDatagram reads), told apart by source, destination and SSRC, with
// its payload types from the SDP of the SIP messages in the capture (over
// UDP or TCP, on any port) or as RFC 3551 assigns them, or from the shape
// of its packets. A flow that no SDP describes is taken for RTP after a run
// of RunLength packets with one SSRC whose sequence numbers and timestamps
// increase. Each stream's keys are told as RtpStream finds them; a stream
// silent for QuietSeconds of capture time is finished and its state freed,
// so that memory follows the streams that are live, not the packets.
CaptureDecoding DecodeCapture(const std::string& path, const CaptureHooks& hooks = {});

inline constexpr int RunLength = 5;
inline constexpr double QuietSeconds = 60;

}  // namespace tonehark
