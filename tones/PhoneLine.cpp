/*
 * Maps each LineCodec to a libsndfile WAV format and a short name. It runs samples through a codec
 * by writing them at 8,000 Hz with WriteSound and reading them back with ReadSound, and puts the
 * codec's name in front of any error.
 */
#include "tones/PhoneLine.h"

#include "tones/MemorySound.h"

#include <sndfile.h>

namespace tonehark {

namespace {

int Format(LineCodec codec)
{
    switch (codec) {
    case LineCodec::MuLaw:
        return SF_FORMAT_WAV | SF_FORMAT_ULAW;
    case LineCodec::ALaw:
        return SF_FORMAT_WAV | SF_FORMAT_ALAW;
    case LineCodec::Gsm610:
        return SF_FORMAT_WAV | SF_FORMAT_GSM610;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

}  // namespace

std::string CodecName(LineCodec codec)
{
    switch (codec) {
    case LineCodec::MuLaw:
        return "u-law";
    case LineCodec::ALaw:
        return "A-law";
    case LineCodec::Gsm610:
        return "GSM 06.10";
    }
    return "?";
}

std::string EncodeForLine(const std::vector<float>& samples, LineCodec codec, std::string& error)
{
    std::string encoded = WriteSound(samples, static_cast<int>(PhoneLineRate), Format(codec), error);
    if (!error.empty()) {
        // For example "A-law: cannot encode: " followed by libsndfile's message.
        error = CodecName(codec) + ": " + error;
    }
    return encoded;
}

LineSound ThroughCodec(const std::vector<float>& samples, LineCodec codec)
{
    LineSound line;
    const std::string encoded = EncodeForLine(samples, codec, line.error);
    if (!line.error.empty()) {
        return line;
    }
    MemorySound decoded = ReadSound(encoded);
    if (!decoded.error.empty()) {
        line.error = CodecName(codec) + ": " + decoded.error;
        return line;
    }
    // GSM 06.10 codes whole frames of 160 samples: the last one is padded.
    decoded.samples.resize(samples.size(), 0.0f);
    line.samples = std::move(decoded.samples);
    return line;
}

}  // namespace tonehark
