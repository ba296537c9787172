#include "recordings/BlockDecoder.h"

#include <algorithm>

namespace tonehark {

namespace {

// Adding and taking away 1.5 * 2^23 leaves a float of magnitude below 2^22
// rounded to a whole number, ties to even (the processor's rounding), in a
// form that the compiler can run on several samples at once.
constexpr float RoundingShift = 12582912.0f;

inline std::int16_t Round(float value)
{
    // Written so that a value that is not a number becomes the lowest one.
    float v = std::max(-32768.0f, value * 32768.0f);
    v = std::min(v, 32767.0f);
    v = (v + RoundingShift) - RoundingShift;
    return static_cast<std::int16_t>(v);
}

}  // namespace

BlockDecoder::BlockDecoder(KeyListener* listener, int sampleRate, bool keepKeys) : Windows(sampleRate)
{
    Log.listener = listener;
    Log.keep = keepKeys;
}

std::int16_t BlockDecoder::ToSample(float value)
{
    return Round(value);
}

void BlockDecoder::push(const float* samples, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, static_cast<std::size_t>(BlockSamples));
        std::int16_t* into = InData.data();
        for (std::size_t i = 0; i < n; ++i) {
            into[i] = Round(samples[i]);
        }
        Windows.analyse(into, static_cast<int>(n), Log, &Log);
        samples += n;
        count -= n;
    }
}

void BlockDecoder::settle(KeyWindows::Pause pause, const float* pending, std::size_t count)
{
    std::vector<std::int16_t> rounded(count);
    for (std::size_t i = 0; i < count; ++i) {
        rounded[i] = Round(pending[i]);
    }
    Windows.settle(pause, Log, &Log, rounded.data(), static_cast<int>(count));
}

void BlockDecoder::finish()
{
    Windows.finish(Log, &Log);
    Log.spans.endAll(Windows.samples());
}

void BlockDecoder::KeyLog::keyAppended(char key, std::int64_t at)
{
    if (keep) {
        spans.keyAppended(key, at);
    }
    if (listener != nullptr) {
        listener->keyAppended(key, at);
    }
}

void BlockDecoder::KeyLog::keyReleased(char key, std::int64_t at)
{
    if (keep) {
        spans.keyReleased(key, at);
    }
    if (listener != nullptr) {
        listener->keyReleased(key, at);
    }
}

void BlockDecoder::KeyLog::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    if (keep) {
        spans.keyMeasured(key, at, measures);
    }
    if (listener != nullptr) {
        listener->keyMeasured(key, at, measures);
    }
}

void BlockDecoder::KeyLog::pressRejected(const RejectedPress& press)
{
    if (listener != nullptr) {
        listener->pressRejected(press);
    }
}

}  // namespace tonehark
