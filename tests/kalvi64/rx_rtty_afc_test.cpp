// RTTY's AFC beside an equal RTTY station 200 Hz away (a tone of it 30 Hz
// from one of ours), weak: with the AFC on the over reads as with it off,
// pooled over a few recordings either side, and a lone station clicked
// 20 Hz off is still pulled onto its tones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"

namespace
{

double Cer(const kalvitest::RttyBusyCase &c, unsigned seed, int afc)
{
    return kalvitest::AlignedCer(
        kalvitest::kRttyWantedText,
        kalvitest::ReadRecording(kalvitest::RttyWithNeighbour(c, seed), 6, kalvitest::kRttyWanted, 0, afc));
}

} // namespace

TEST(RxRttyAfc, BesideAnEqualStationTheAfcCostsNothing)
{
    // The tones' measure wandered a hertz or two at -5 dB, and the station
    // beside leaned it its way: the carrier followed, and the AFC on lost
    // 8 % more of the over than the AFC off (24 % against 15 %).
    double on = 0.0, off = 0.0;
    int n = 0;
    for (double side : {200.0, -200.0})
        for (unsigned seed = 8800u; seed < 8804u; seed++) {
            kalvitest::RttyBusyCase c;
            c.otherMode = 6;
            c.offset = side;
            c.levelDb = 0.0;
            c.snrDb = -5.0;
            on += Cer(c, seed, 1);
            off += Cer(c, seed, 0);
            n++;
        }
    EXPECT_LE(on / n, off / n + 0.03) << "AFC on " << on / n << ", off " << off / n;

    // Alone and clicked 20 Hz off either way, at -5 dB, the AFC still
    // brings the carrier onto the tones: within 1 %, as a lone station reads
    // on them.
    double alone = 0.0;
    for (double clicked : {20.0, -20.0})
        for (unsigned seed = 8810u; seed < 8812u; seed++) {
            kalvitest::RttyBusyCase c;
            c.levelDb = -200.0;
            c.snrDb = -5.0;
            c.wantedOff = clicked;
            alone += Cer(c, seed, 1) / 4.0;
        }
    EXPECT_LE(alone, 0.01);
}
