#include "analysis/WindowTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace tonehark {

namespace {

// FFTW's planner keeps shared tables and may be used by one thread at a
// time; running a plan needs no lock.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

WindowTransform::WindowTransform(int frameSamples, int fftLength, int lastBin)
    : Frame(frameSamples),
      Length(fftLength),
      Last(std::min(lastBin, fftLength / 2)),
      Window(static_cast<std::size_t>(frameSamples))
{
    for (int n = 0; n < Frame; ++n) {
        // The periodic Hann window: its ends are not both zero.
        Window[static_cast<std::size_t>(n)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / Frame));
    }
    std::lock_guard<std::mutex> hold(PlannerLock());
    In = fftwf_alloc_real(static_cast<std::size_t>(Length));
    auto* out = fftwf_alloc_complex(static_cast<std::size_t>(Length / 2 + 1));
    Out = out;
    if (In == nullptr || out == nullptr) {
        fftwf_free(In);
        fftwf_free(out);
        throw std::bad_alloc();
    }
    std::fill(In, In + Length, 0.0f);
    // Estimated, not measured: the plan is then the same on every run, and
    // so are the spectra it gives.
    Plan = fftwf_plan_dft_r2c_1d(Length, In, out, FFTW_ESTIMATE);
}

WindowTransform::~WindowTransform()
{
    std::lock_guard<std::mutex> hold(PlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(Plan));
    fftwf_free(In);
    fftwf_free(Out);
}

void WindowTransform::run(const std::int16_t* samples, float* power, int from)
{
    const float* w = Window.data();
    for (int n = 0; n < Frame; ++n) {
        In[n] = w[n] * static_cast<float>(samples[n]);
    }
    fftwf_execute(static_cast<fftwf_plan>(Plan));
    const auto* bins = static_cast<const fftwf_complex*>(Out);
    for (int j = from; j <= Last; ++j) {
        power[j - from] = bins[j][0] * bins[j][0] + bins[j][1] * bins[j][1];
    }
}

}  // namespace tonehark
