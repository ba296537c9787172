#include "recordings/ChannelDecoder.h"

#include <cmath>

namespace tonehark {

RatePlan PlanRate(int inputRate)
{
    RatePlan plan;
    plan.analysisRate = CaptureRate;
    int rate = inputRate;
    while (rate > CaptureRate && rate % 2 == 0) {
        rate /= 2;
        ++plan.halvings;
    }
    if (rate != CaptureRate) {
        plan.halvings = 0;
        plan.converted = true;
    }
    return plan;
}

void ChannelDecoder::Timebase::keyAppended(char key, std::int64_t at)
{
    if (listener != nullptr) {
        listener->keyAppended(key, convert(at));
    } else {
        spans.keyAppended(key, convert(at));
    }
}

void ChannelDecoder::Timebase::keyReleased(char key, std::int64_t at)
{
    if (listener != nullptr) {
        listener->keyReleased(key, convert(at));
    } else {
        spans.keyReleased(key, convert(at));
    }
}

void ChannelDecoder::Timebase::keyMeasured(char key, std::int64_t at, const KeyMeasures& measures)
{
    KeyMeasures converted = measures;
    if (measures.pause) {
        converted.pause = convert(*measures.pause);
    }
    if (listener != nullptr) {
        listener->keyMeasured(key, convert(at), converted);
    } else {
        spans.keyMeasured(key, convert(at), converted);
    }
}

void ChannelDecoder::Timebase::pressRejected(const RejectedPress& press)
{
    if (listener == nullptr) {
        return;
    }
    RejectedPress converted = press;
    converted.start = convert(press.start);
    converted.end = convert(press.end);
    if (press.measures.pause) {
        converted.measures.pause = convert(*press.measures.pause);
    }
    listener->pressRejected(converted);
}

std::int64_t ChannelDecoder::Timebase::convert(std::int64_t at) const
{
    if (rate == CaptureRate) {
        return at;
    }
    return std::llround(static_cast<double>(at) * CaptureRate / rate);
}

ChannelDecoder::ChannelDecoder(int inputRate, KeyListener* listener)
    : Plan(PlanRate(inputRate)), Blocks(&Times, Plan.analysisRate, false)
{
    Times.rate = Plan.analysisRate;
    Times.listener = listener;
    double rate = inputRate;
    for (int i = 0; i < Plan.halvings; ++i, rate /= 2) {
        Halvers.emplace_back(rate);
    }
    if (Plan.converted) {
        Converter = std::make_unique<RateConverter>(inputRate, CaptureRate);
    }
}

const std::string& ChannelDecoder::error() const
{
    static const std::string none;
    return Converter != nullptr ? Converter->error() : none;
}

std::int64_t ChannelDecoder::samples() const
{
    return Times.convert(Blocks.samples());
}

void ChannelDecoder::push(const float* samples, std::size_t count)
{
    if (Converter != nullptr) {
        Converter->convert(samples, count, [this](const float* s, std::size_t n) { analyse(s, n); });
        return;
    }
    if (Halvers.empty()) {
        analyse(samples, count);
        return;
    }
    // Each halving into a stage of its own, the last into the blocks.
    const float* in = samples;
    std::size_t n = count;
    for (std::size_t i = 0; i < Halvers.size(); ++i) {
        std::vector<float>& out = Stages[i % 2];
        out.clear();
        Halvers[i].push(in, n, out);
        in = out.data();
        n = out.size();
    }
    analyse(in, n);
}

void ChannelDecoder::finish()
{
    if (Converter != nullptr && Converter->error().empty()) {
        Converter->finish([this](const float* s, std::size_t n) { analyse(s, n); });
    }
    // Each halving's last samples go through the halvings after it.
    for (std::size_t i = 0; i < Halvers.size(); ++i) {
        std::vector<float> tail;
        Halvers[i].finish(tail);
        for (std::size_t j = i + 1; j < Halvers.size(); ++j) {
            std::vector<float> next;
            Halvers[j].push(tail.data(), tail.size(), next);
            tail = std::move(next);
        }
        analyse(tail.data(), tail.size());
    }
    Blocks.finish();
    if (Times.listener == nullptr) {
        // A key still sounding ends where the analysis ended.
        Times.spans.endAll(samples());
    }
}

void ChannelDecoder::settle(KeyWindows::Pause pause)
{
    Blocks.settle(pause);
}

void ChannelDecoder::analyse(const float* samples, std::size_t count)
{
    Blocks.push(samples, count);
}

}  // namespace tonehark
