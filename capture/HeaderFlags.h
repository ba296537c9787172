#pragma once

#include "capture/WaveIn.h"

#include <atomic>

namespace tonehark {

// Changes the flags of a header that another thread may be reading: clears
// `clear`, then sets `set` with release ordering, so that whoever sees the
// new bits also sees what was written to the buffer before.
inline void ChangeFlags(WAVEHDR& header, DWORD set, DWORD clear)
{
    std::atomic_ref<DWORD> flags(header.dwFlags);
    flags.fetch_and(~clear, std::memory_order_relaxed);
    flags.fetch_or(set, std::memory_order_release);
}

}  // namespace tonehark
