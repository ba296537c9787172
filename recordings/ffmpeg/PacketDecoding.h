#pragma once

#include "recordings/MediaModule.h"

namespace tonehark::ffmpeg {

// A decoder of a codec's packets that come without a container
// (MediaModule::packets).
PacketDecoderOpening OpenPacketDecoder(const PacketCodec& codec);

}  // namespace tonehark::ffmpeg
