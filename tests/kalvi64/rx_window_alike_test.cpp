// The window and the library read alike on the same recording: the
// window's reading (squelch at its default, AFC on) against orvtool
// kalvi-rx's (squelch open, AFC on), pooled over a few recordings, where a
// busy band made them part.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"
#include "rx_signal_mfsk.h"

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

TEST(RxWindowAlike, Mfsk16ReadsOnWhenAStrongerBpskStationComesOrGoesBelowItsTones)
{
    // A BPSK31 station 10 dB stronger that came on 35-40 Hz below the tones
    // in the first second, during the over's idle or in its data stood
    // beside the set as one of the clicked station's own tones might, and
    // the carrier went down onto it: 80-99 % of the over read as garbage in
    // kalvi-rx, and in the window too when it came on after the squelch had
    // opened. Nor may one that stops in the middle of the over cost it.
    struct Case {
        double offset; // Hz from the lowest tone
        double start, stop;
    };
    const Case cases[] = {{-40.0, 0.6, -1.0}, {-35.0, 3.0, -1.0}, {-40.0, 6.0, -1.0}, {-40.0, 0.3, 6.0}};
    double window = 0.0, library = 0.0;
    int n = 0;
    std::string printed;
    for (const Case &k : cases)
        for (unsigned seed : {9301u, 9302u}) {
            kalvitest::MfskBusyCase c;
            c.others.push_back({true, k.offset, 10.0, kalvitest::kBandTexts[1], k.start, k.stop});
            const std::vector<double> audio = kalvitest::MfskBusyBand(c, seed);
            const std::string w =
                kalvitest::ReadRecording(audio, 8, kalvitest::kMfskWanted, kWindowSquelch, 1);
            const std::string l = kalvitest::ReadRecording(audio, 8, kalvitest::kMfskWanted, 0, 1);
            window += kalvitest::AlignedCer(kalvitest::kWantedText, w);
            library += kalvitest::AlignedCer(kalvitest::kWantedText, l);
            n++;
            for (const std::string &t : {w, l})
                if (kalvitest::BandTextPrinted(t))
                    printed += t + "\n";
        }
    EXPECT_LE(window / n, 0.02);
    EXPECT_LE(library / n, 0.02);
    EXPECT_EQ(printed, "");
}

TEST(RxWindowAlike, QpskAmongStrongerBpskStationsReadsInTheWindowAsInKalviRx)
{
    // BPSK31 stations 0-5 dB stronger 45-50 Hz apart all round it, or 12 dB
    // stronger 50 Hz either side, fill the band the squelch reads its noise
    // level from: the window's squelch never opened on a QPSK31 over at -5
    // dB and lost all of it, where kalvi-rx read it whole.
    struct Band {
        const char *name;
        std::function<kalvitest::BusyBandCase(unsigned seed)> make;
    };
    const Band bands[] = {
        {"ten stations 45-50 Hz apart",
         [](unsigned seed) {
             kalvitest::BusyBandCase c;
             c.qpsk = true;
             c.clicked = 885.0;
             c.others = kalvitest::CrowdedBand(c.clicked, seed);
             return c;
         }},
        {"+12 dB 50 Hz either side",
         [](unsigned) {
             kalvitest::BusyBandCase c;
             c.qpsk = true;
             for (const double offset : {-50.0, 50.0}) {
                 kalvitest::BandStation b;
                 b.offset = offset;
                 b.levelDb = 12.0;
                 b.seconds = 50.0;
                 b.start = offset < 0.0 ? 0.3 : 0.67;
                 b.text = kalvitest::kBandTexts[offset < 0.0 ? 0 : 1];
                 c.others.push_back(b);
             }
             return c;
         }},
    };
    for (const Band &band : bands) {
        double window = 0.0, library = 0.0;
        std::string printed;
        constexpr int kSeeds = 3;
        for (unsigned seed = 9511u; seed < 9511u + kSeeds; seed++) {
            const kalvitest::BusyBandCase c = band.make(seed);
            const std::vector<double> audio = kalvitest::BusyBand(c, seed);
            const std::string w = kalvitest::ReadRecording(audio, 10, c.clicked, kWindowSquelch, 1);
            const std::string l = kalvitest::ReadRecording(audio, 10, c.clicked, 0, 1);
            window += kalvitest::AlignedCer(kalvitest::kWantedText, w) / kSeeds;
            library += kalvitest::AlignedCer(kalvitest::kWantedText, l) / kSeeds;
            for (const std::string &t : {w, l})
                if (kalvitest::BandTextPrinted(t))
                    printed += t + "\n";
        }
        EXPECT_LE(window, library + 0.01) << band.name;
        EXPECT_LE(window, 0.03) << band.name;
        EXPECT_EQ(printed, "") << band.name;
    }
}
