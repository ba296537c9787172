#include "analysis/WindowTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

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

WindowTransform::WindowTransform()
{
    std::lock_guard<std::mutex> hold(PlannerLock());
    In = fftwf_alloc_real(FftLength);
    auto* out = fftwf_alloc_complex(FftLength / 2 + 1);
    Out = out;
    if (In == nullptr || out == nullptr) {
        fftwf_free(In);
        fftwf_free(out);
        throw std::bad_alloc();
    }
    std::fill(In, In + FftLength, 0.0f);
    // Estimated, not measured: the plan is then the same on every run, and
    // so are the spectra it gives.
    Plan = fftwf_plan_dft_r2c_1d(FftLength, In, out, FFTW_ESTIMATE);
}

WindowTransform::~WindowTransform()
{
    std::lock_guard<std::mutex> hold(PlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(Plan));
    fftwf_free(In);
    fftwf_free(Out);
}

void WindowTransform::run(const std::int16_t* samples, WindowPower& power)
{
    for (int n = 0; n < WindowSamples; ++n) {
        In[n] = samples[n];
    }
    fftwf_execute(static_cast<fftwf_plan>(Plan));
    const auto* bins = static_cast<const fftwf_complex*>(Out);
    for (std::size_t j = 0; j < power.size(); ++j) {
        power[j] = bins[j][0] * bins[j][0] + bins[j][1] * bins[j][1];
    }
}

}  // namespace tonehark
