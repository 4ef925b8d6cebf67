// RTTY on a busy band: the clicked RTTY 45.45 Bd / 170 Hz station at 0 dB
// read beside a stronger BPSK31 station just outside its tone pair, one
// between its tones, and RTTY stations 200 and 250 Hz away, as the window
// reads (squelch at its default, AFC on) and as orvtool kalvi-rx does
// (squelch open). Every signal is the modulator's own transmission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"

namespace
{

struct Read {
    std::string text;
    double farthest = 0.0; // Hz the carrier strayed from the wanted station while it sent
};

Read ReadWanted(const kalvitest::RttyBusyCase &c, unsigned seed, int squelch, int afc)
{
    const std::vector<double> audio = kalvitest::RttyWithNeighbour(c, seed);
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(6, kalvitest::kRttyWanted, 0.0, 170.0, afc);
    // The wanted over ends 1.5 s before the audio (its idle, then silence).
    const size_t over = audio.size() - static_cast<size_t>(1.5 * 11025.0);
    Read r;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        if (at < over)
            r.farthest = std::max(
                r.farthest, std::fabs(rx.m_Rx.m_pDem->m_Carrier - (kalvitest::kRttyWanted + c.wantedOff)));
    }
    r.text = rx.TakeText();
    return r;
}

} // namespace

TEST(RxRttyBusy, TheClickedStationIsReadBesideAnother)
{
    // A limiter ahead of wide tone resonators let a stronger station
    // outside the pair take the level, and the carrier loop's AFC went
    // onto whatever was strongest in the band: a BPSK31 station 6 dB up
    // 65 Hz outside the pair left nothing of the over (97 % CER), an RTTY
    // station 10 dB up 250 Hz away 75 %, an equal one 200 Hz away 53-62 %,
    // a BPSK31 station between the tones 28 %. The AFC still brings a lone
    // station clicked 20 Hz off onto its tones.
    // Each band a recording of its own, read as kalvi-rx (AFC on or off) or
    // the window reads; pooled over a behaviour's recordings, each reads as
    // the figures say, and no recording prints the other station's text.
    struct Case {
        kalvitest::RttyBusyCase c;
        int squelch, afc;
        double maxStray = 5.0; // Hz the carrier may stray from the wanted station while it sends
    };
    struct Behaviour {
        const char *name;
        double maxCer; // pooled
        std::vector<Case> cases;
    };
    // The station clicked 20 Hz off is pulled in over its first bits.
    const Behaviour behaviours[] = {
        {"beside a BPSK31 station near or between the tones or an RTTY station 10 dB stronger 250 Hz "
         "away: as a lone station (within 1 %)",
         0.01,
         {
             {{3, 150.0, 6.0}, 300, 1},
             {{3, -150.0, 6.0}, 0, 1},
             {{3, 150.0, 10.0}, 0, 0},
             {{3, 0.0, 0.0}, 300, 1},
             {{3, 0.0, 6.0}, 0, 0},
             {{6, 250.0, 10.0}, 300, 1},
             {{6, -250.0, 10.0}, 0, 0},
         }},
        {"beside an equal RTTY station 200 Hz away (at most 2 %)",
         0.02,
         {
             {{6, 200.0, 0.0}, 0, 0},
             {{6, -200.0, 0.0}, 300, 1},
             {{6, 200.0, 0.0}, 300, 1},
             {{6, -200.0, 0.0}, 0, 1},
         }},
        {"alone, clicked 20 Hz off: as on its tones (within 1 %)",
         0.01,
         {
             {{3, 0.0, -200.0, 0.0, 0.4, 20.0}, 300, 1, 21.0},
             {{3, 0.0, -200.0, 0.0, 0.4, -20.0}, 0, 1, 21.0},
         }},
    };
    unsigned seed = 8800u;
    for (const Behaviour &b : behaviours) {
        double cer = 0.0;
        for (const Case &k : b.cases) {
            const Read r = ReadWanted(k.c, seed, k.squelch, k.afc);
            char what[128];
            std::snprintf(what, sizeof what,
                          "%s %+.0f dB %+.0f Hz, clicked %+.0f Hz off, squelch %d, AFC %s, seed %u",
                          k.c.otherMode == 3 ? "BPSK31" : "RTTY", k.c.levelDb, k.c.offset,
                          0.0 - k.c.wantedOff, k.squelch, k.afc ? "on" : "off", seed);
            seed++;
            cer += kalvitest::AlignedCer(kalvitest::kRttyWantedText, r.text) /
                   static_cast<double>(b.cases.size());
            EXPECT_FALSE(kalvitest::TextPrinted(kalvitest::kRttyOtherText, r.text)) << what << "\n" << r.text;
            EXPECT_LE(r.farthest, k.maxStray) << what;
        }
        EXPECT_LE(cer, b.maxCer) << b.name;
    }
}

TEST(RxRttyBusy, NoiseAloneAtTheDefaultSquelchPrintsNothing)
{
    // Noise opens the squelch now and then for a block or two, and the
    // characters framed meanwhile (with those held from just before) were
    // printed: "MTE", "XLQNM", "VW" in five minutes. Read as the window
    // reads (the squelch at its default).
    struct Case {
        unsigned seed;
        double seconds; // up to just past that seed's stray characters
    };
    for (const Case &c : {Case{1u, 140.0}, Case{2u, 240.0}, Case{3u, 300.0}}) {
        std::vector<double> noise(static_cast<size_t>(c.seconds * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, c.seed);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = 300;
        rx.Open(6, 1000.0, 0.0, 170.0, 1);
        rx.Feed(noise.data(), noise.size());
        EXPECT_EQ(rx.TakeText(), "") << "seed " << c.seed;
    }
    // A weak over after noise still prints from its first call (a first
    // letter garbled by the noise before it aside): the characters framed
    // after the squelch opens wait only until a run of them frames cleanly.
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    for (unsigned seed = 500u; seed < 504u; seed++) {
        kalvitest::SignalShape s;
        s.carrier = 1000.0;
        s.baud = 45.45;
        s.leadSeconds = 3.0;
        s.tailSeconds = 2.0;
        std::vector<double> audio = kalvitest::RttySignal(text, 170.0, false, s);
        kalvitest::AddNoise(audio, kalvitest::OverPower(audio, s), -5.0, seed);
        CRxStandalone rx;
        rx.m_Rx.m_SQLevel = 300;
        rx.Open(6, 1000.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        EXPECT_NE(got.find("Q CQ DE EA4XYZ"), std::string::npos) << "seed " << seed << ": " << got;
    }
}
