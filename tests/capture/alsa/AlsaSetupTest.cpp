/*
 * Checks three helpers of the ALSA setup code that need no device. IsCapturablePcmFormat decides
 * which WAVEFORMATEX values a capture device can be opened in. OpenError turns a negative errno
 * from a failed open into an MMRESULT. DescribeAlsaError words an error with ALSA's text for the
 * code.
 */
#include "capture/alsa/AlsaSetup.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tonehark::testing {
namespace {

// Builds a consistent PCM format: block align is the bytes of one frame and the byte rate is that
// times the rate, e.g. 1 channel of 16 bits at 11025 Hz gives align 2 and 22050 bytes a second.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    const auto align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, align * rate, align, bits, 0};
}

TEST(AlsaSetup, TakesThePcmFormatsACaptureDeviceCanBeOpenedIn)
{
    EXPECT_TRUE(IsCapturablePcmFormat(Pcm(1, 11025, 16)));
    EXPECT_TRUE(IsCapturablePcmFormat(Pcm(2, 44100, 8)));
    EXPECT_TRUE(IsCapturablePcmFormat(Pcm(8, 192000, 16)));

    WAVEFORMATEX notPcm = Pcm(1, 11025, 16);
    notPcm.wFormatTag = 3;
    WAVEFORMATEX badAlign = Pcm(1, 11025, 16);
    badAlign.nBlockAlign = 4;
    WAVEFORMATEX badRate = Pcm(1, 11025, 16);
    badRate.nAvgBytesPerSec = 11025;
    // Each case breaks one rule at a time: the tag, the block align, the byte rate, 0 or 9
    // channels, 24 bits, or a rate of 999 or 192001 Hz.
    for (const WAVEFORMATEX& format :
         {notPcm, badAlign, badRate, Pcm(0, 11025, 16), Pcm(9, 11025, 16), Pcm(1, 11025, 24), Pcm(1, 999, 16),
          Pcm(1, 192001, 16)}) {
        EXPECT_FALSE(IsCapturablePcmFormat(format))
            << format.nChannels << " channels, " << format.nSamplesPerSec << " Hz, " << format.wBitsPerSample;
    }
}

TEST(AlsaSetup, AFailedOpenTellsABusyDeviceFromAMissingOne)
{
    // A busy device and a retry-later code both count as allocated, the three "not there" codes as
    // no driver, and EINVAL as a plain error.
    EXPECT_EQ(OpenError(-EBUSY), MMSYSERR_ALLOCATED);
    EXPECT_EQ(OpenError(-EAGAIN), MMSYSERR_ALLOCATED);
    EXPECT_EQ(OpenError(-ENOENT), MMSYSERR_NODRIVER);
    EXPECT_EQ(OpenError(-ENODEV), MMSYSERR_NODRIVER);
    EXPECT_EQ(OpenError(-ENXIO), MMSYSERR_NODRIVER);
    EXPECT_EQ(OpenError(-EINVAL), MMSYSERR_ERROR);
}

TEST(AlsaSetup, AnErrorIsDescribedInAlsasWords)
{
    // ALSA's words for the code go in brackets after the caller's own message.
    EXPECT_EQ(DescribeAlsaError("the input device did not start", -EPIPE),
              "the input device did not start (Broken pipe)");
}

}  // namespace
}  // namespace tonehark::testing
