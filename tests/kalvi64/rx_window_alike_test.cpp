// The window and the library read alike on the same recording: the
// window's reading (squelch at its default, AFC on) against orvtool
// kalvi-rx's (squelch open, AFC on), pooled over a few recordings, where a
// busy band made them part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"

namespace
{

constexpr int kWindowSquelch = 300;

} // namespace

TEST(RxWindowAlike, RttyBetweenStrongerStationsReadsInTheWindowAsInKalviRx)
{
    // Two RTTY stations 10 dB stronger 300 Hz either side fill the band the
    // squelch reads its noise level from: the window's squelch stayed shut
    // through most of the over and lost 45 % of it at 0 dB, 73 % at -5 dB,
    // where kalvi-rx read it within 0.4 %.
    for (double snr : {0.0, -5.0}) {
        double window = 0.0, library = 0.0;
        int neighbour = 0;
        constexpr int kSeeds = 3;
        for (unsigned seed = 8800u; seed < 8800u + kSeeds; seed++) {
            kalvitest::RttyBusyCase c;
            c.otherMode = 6;
            c.offset = 300.0;
            c.levelDb = 10.0;
            c.snrDb = snr;
            c.mirrored = true;
            const std::vector<double> audio = kalvitest::RttyWithNeighbour(c, seed);
            const std::string w =
                kalvitest::ReadRecording(audio, 6, kalvitest::kRttyWanted, kWindowSquelch, 1);
            window += kalvitest::AlignedCer(kalvitest::kRttyWantedText, w) / kSeeds;
            library +=
                kalvitest::AlignedCer(kalvitest::kRttyWantedText,
                                      kalvitest::ReadRecording(audio, 6, kalvitest::kRttyWanted, 0, 1)) /
                kSeeds;
            neighbour += kalvitest::AlignedCer(kalvitest::kRttyOtherText, w) < 0.5;
        }
        EXPECT_LE(window, library + 0.01) << snr << " dB";
        EXPECT_LE(window, 0.03) << snr << " dB";
        EXPECT_EQ(neighbour, 0) << snr << " dB";
    }
}
