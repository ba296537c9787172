#include "recordings/ChannelDecoder.h"

#include <algorithm>
#include <cmath>

namespace tonehark {

namespace {

// The last samples of a chain of halvings: each one's, through the
// halvings after it.
std::vector<float> Finished(std::vector<Halver>& halvers)
{
    std::vector<float> tail;
    for (std::size_t i = 0; i < halvers.size(); ++i) {
        std::vector<float> part;
        halvers[i].finish(part);
        for (std::size_t j = i + 1; j < halvers.size(); ++j) {
            std::vector<float> next;
            halvers[j].push(part.data(), part.size(), next);
            part = std::move(next);
        }
        tail.insert(tail.end(), part.begin(), part.end());
    }
    return tail;
}

}  // namespace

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
    : Plan(PlanRate(inputRate)), Blocks(&Times, Plan.analysisRate, false), InputRate(inputRate)
{
    Times.rate = Plan.analysisRate;
    Times.listener = listener;
    double rate = inputRate;
    for (int i = 0; i < Plan.halvings; ++i, rate /= 2) {
        Halvers.emplace_back(rate);
    }
    if (Plan.converted) {
        Converter = std::make_unique<RateConverter>(inputRate, CaptureRate);
        // A fifth of a second of input: the conversion's filter reaches
        // over far less (at most about 50 ms).
        Recent.assign(static_cast<std::size_t>(std::max(1, inputRate / 5)), 0.0f);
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
    Received += static_cast<std::int64_t>(count);
    if (Converter != nullptr) {
        // The last of them into the ring, in at most two stretches.
        const std::size_t keep = std::min(count, Recent.size());
        const float* from = samples + (count - keep);
        const std::size_t first = std::min(keep, Recent.size() - RecentAt);
        std::copy_n(from, first, Recent.begin() + static_cast<std::ptrdiff_t>(RecentAt));
        std::copy_n(from + first, keep - first, Recent.begin());
        RecentAt = (RecentAt + keep) % Recent.size();
        Converter->convert(samples, count, [this](const float* s, std::size_t n) {
            Converted += static_cast<std::int64_t>(n);
            analyse(s, n);
        });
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
    const std::vector<float> tail = Finished(Halvers);
    analyse(tail.data(), tail.size());
    Blocks.finish();
    if (Times.listener == nullptr) {
        // A key still sounding ends where the analysis ended.
        Times.spans.endAll(samples());
    }
}

void ChannelDecoder::settle(KeyWindows::Pause pause)
{
    const std::vector<float> tail = pending();
    Blocks.settle(pause, tail.data(), tail.size());
}

std::vector<float> ChannelDecoder::pending() const
{
    std::vector<float> tail;
    if (Converter != nullptr) {
        if (!Converter->error().empty()) return tail;
        const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(Received, static_cast<std::int64_t>(Recent.size())));
        std::vector<float> recent(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            recent[i] = Recent[(RecentAt + Recent.size() - kept + i) % Recent.size()];
        }
        RateConverter afresh(InputRate, CaptureRate);
        std::vector<float> out;
        const auto collect = [&](const float* s, std::size_t n) { out.insert(out.end(), s, s + n); };
        afresh.convert(recent.data(), recent.size(), collect);
        afresh.finish(collect);
        const auto all = static_cast<std::int64_t>(std::llround(static_cast<double>(Received) * CaptureRate / InputRate));
        const auto missing = static_cast<std::size_t>(std::clamp<std::int64_t>(all - Converted, 0, static_cast<std::int64_t>(out.size())));
        tail.assign(out.end() - static_cast<std::ptrdiff_t>(missing), out.end());
        return tail;
    }
    std::vector<Halver> copies = Halvers;
    return Finished(copies);
}

void ChannelDecoder::analyse(const float* samples, std::size_t count)
{
    Blocks.push(samples, count);
}

}  // namespace tonehark
