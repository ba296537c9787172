#pragma once

#include "analysis/WindowTransform.h"

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tonehark {

// The nominal frequencies of the two tone groups, in Hz.
inline constexpr std::array<double, 4> LowGroupTones{697, 770, 852, 941};
inline constexpr std::array<double, 4> HighGroupTones{1209, 1336, 1477, 1633};

// The eight key tones, low group first: tone t is LowGroupTones[t] for t < 4
// and HighGroupTones[t - 4] after.
inline constexpr int KeyToneCount = 8;
double KeyToneHz(int tone);

// The sizes of the key frames at a sample rate, all set in milliseconds: a
// frame of 25 ms every 5.8 ms, weighted by a Hann window and zero-padded to
// a power of two at least 1.8 times its length.
struct FrameLayout {
    explicit FrameLayout(int sampleRate);

    static constexpr double FrameMs = 25.0;
    static constexpr double HopMs = 5.8;

    int rate;
    int frameSamples;
    int hopSamples;
    int fftLength;
    double binHz;
    // The bins kept of each frame: the keys' wide band, 500 to 3400 Hz, and
    // a little either side.
    int firstBin;
    int lastBin;
    // The bins nearest each key tone, and the first and last bins of the
    // bands: the low group's (600-1040 Hz), the high group's (1120-1740 Hz),
    // the keys' (500-3400 Hz) and a telephone line's (300-3400 Hz).
    std::array<int, KeyToneCount> toneBin{};
    std::array<int, 2> lowBand{}, highBand{}, wideBand{}, lineBand{};

    // A tone's lobe, as a key's signal-to-noise ratio leaves it out: the
    // bins within LeakBins of the bin nearest the tone. What a steady tone
    // puts outside them, the share of its power, by how far (0 to half a
    // bin, in sixteenths) the tone lies from that bin.
    static constexpr int LeakBins = 8;
    std::array<float, 9> leak{};

    // The bin nearest `hz`.
    int bin(double hz) const;
    // Frames of `ms` milliseconds' hops, rounded up.
    int framesIn(double ms) const;
};

// What one frame holds of the keys' band. Powers are in the units of the
// transform; FrameAnalysis::toneUnit() is a full-scale sine's tone power.
struct FrameMeasures {
    std::int64_t centre = 0;  // the stream sample in the frame's middle
    // Each key tone's power: the strongest bin within 1.5 % of the tone and
    // its two neighbours (nearly all of a Hann window's main lobe, wherever
    // within its tolerance the tone lies).
    std::array<float, KeyToneCount> tone{};
    // Each key tone's nominal bin as a complex value, its phase taken at the
    // frame's first sample: a steady tone's phase advances by the same angle
    // from frame to frame, 2 pi f times the hop.
    std::array<std::complex<float>, KeyToneCount> phasor{};
    float lowBand = 0;   // 600-1040 Hz: the low group
    float highBand = 0;  // 1120-1740 Hz: the high group
    float wideBand = 0;  // 500-3400 Hz
    // 300 Hz up to the first bin kept: with the bins kept, what a telephone
    // line carries (300-3400 Hz), for a key's signal-to-noise ratio.
    float lineBelow = 0;
};

// Cuts a stream of samples into key frames and keeps the measures and the
// spectrum of the last `Capacity` of them, and the samples that they were
// made of (for the measures of a key, KeyMeasure).
//
// A copy goes on from where the original stood, on its own frames; the two
// share the transform, so they are used on one thread.
class FrameAnalysis {
public:
    explicit FrameAnalysis(int sampleRate);

    // About 3 s of frames are kept at 5.8 ms a frame.
    static constexpr int Capacity = 512;

    // A new stream begins: no frame reaches before its first sample.
    void restart();

    // Takes the next samples of the stream; calls onFrame(i) as frame i is
    // complete.
    template <class OnFrame>
    void push(const std::int16_t* samples, int count, OnFrame onFrame)
    {
        Buffer.insert(Buffer.end(), samples, samples + count);
        Samples += count;
        while (static_cast<int>(Buffer.size()) - Next >= Layout.frameSamples) {
            analyse(Buffer.data() + Next);
            Next += Layout.hopSamples;
            onFrame(Frames - 1);
        }
        // The samples of the frames kept are kept with them; what is older
        // goes once three times as much has gathered.
        if (Next > 4 * KeptSamples) {
            const int gone = Next - KeptSamples;
            Buffer.erase(Buffer.begin(), Buffer.begin() + gone);
            Next -= gone;
            BufferStart += gone;
        }
    }

    // The stream has ended: its last samples, which no whole frame holds
    // yet, are framed with silence after them, until a frame holds nothing
    // of the stream, so that every sample is analysed and a tone that
    // sounds to the end is seen to end there. Calls onFrame(i) for each of
    // those frames. Nothing may be pushed after this.
    template <class OnFrame>
    void finish(OnFrame onFrame)
    {
        if (End != NoEnd) return;
        End = Samples;
        const std::vector<std::int16_t> silence(static_cast<std::size_t>(Layout.frameSamples + Layout.hopSamples));
        push(silence.data(), static_cast<int>(silence.size()), onFrame);
        Samples = End;
    }

    const FrameLayout& layout() const { return Layout; }
    // Frames made since the stream began.
    std::int64_t frames() const { return Frames; }
    // Samples of the stream taken so far.
    std::int64_t samples() const { return Samples; }
    // Where the stream ended (its samples), once finish() was called.
    static constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();
    std::int64_t end() const { return End; }
    // Whether frame i reaches past the end of the stream, into the silence
    // that finish() put there.
    bool pastEnd(std::int64_t i) const { return i * Layout.hopSamples + Layout.frameSamples > End; }
    // Frame i's measures and its power in bins firstBin ... lastBin, while
    // it is kept: i > frames() - Capacity.
    const FrameMeasures& measures(std::int64_t i) const { return Measures[Slot(i)]; }
    const float* row(std::int64_t i) const { return Rows.data() + Slot(i) * RowLength; }
    int rowLength() const { return RowLength; }
    // The tone power of a sine at full scale.
    double toneUnit() const { return ToneUnit; }
    // The samples kept: those of stream samples oldestSample() on, up to
    // the last one taken (and the silence that finish() framed after the
    // end), at least those of every frame kept.
    std::int64_t oldestSample() const { return BufferStart; }
    std::int64_t sampleEnd() const { return BufferStart + static_cast<std::int64_t>(Buffer.size()); }
    // Stream sample n, for oldestSample() <= n < sampleEnd().
    const std::int16_t* sample(std::int64_t n) const { return Buffer.data() + (n - BufferStart); }

private:
    static std::size_t Slot(std::int64_t i) { return static_cast<std::size_t>(i) % Capacity; }
    void analyse(const std::int16_t* frame);
    // The measures of a frame from its row of bins firstBin ... lastBin.
    void measure(const float* row, FrameMeasures& m) const;

    FrameLayout Layout;
    std::shared_ptr<WindowTransform> Transform;
    int RowLength;
    std::array<std::array<int, 2>, KeyToneCount> ToneBins{};  // first and last bin looked at
    // The samples kept, from stream sample BufferStart on; the next frame
    // begins at Buffer[Next].
    std::vector<std::int16_t> Buffer;
    std::int64_t BufferStart = 0;
    int Next = 0;
    int KeptSamples;
    std::int64_t Frames = 0;
    std::int64_t Samples = 0;
    std::int64_t End = NoEnd;
    std::vector<FrameMeasures> Measures;
    std::vector<float> Rows;
    double ToneUnit = 1;
};

}  // namespace tonehark
