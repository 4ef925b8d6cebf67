// BPSK31 on a busy band: the clicked station read beside a second BPSK31
// station 30 to 75 Hz away, as strong or stronger, its symbols in step with
// the wanted ones or half a symbol apart, clean and in noise, with the AFC
// on (the window's default) and off, as orvtool kalvi-rx reads (squelch
// open). Both signals come from the mode's definition, mixed. And QPSK31
// beside a stronger BPSK31 station that comes on or goes off in the
// middle of its over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"

namespace
{

struct Read {
    std::string text;
    double farthest = 0.0; // Hz the carrier strayed from the wanted signal
    double nearest = 1e9;  // Hz it came to the neighbour
};

Read ReadWanted(const kalvitest::NeighbourCase &c, int afc, unsigned seed = 4400u)
{
    const std::vector<double> audio = kalvitest::BpskWithNeighbour(c, seed);
    CRxStandalone rx;
    rx.Open(3, kalvitest::kNeighbourWanted, 0.0, 170.0, afc);
    Read r;
    const double wanted = kalvitest::kNeighbourWanted + c.wantedOff;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        const double carrier = rx.m_Rx.m_pDem->m_Carrier;
        r.farthest = std::max(r.farthest, std::fabs(carrier - wanted));
        r.nearest = std::min(r.nearest, std::fabs(carrier - wanted - c.offset));
    }
    r.text = rx.TakeText();
    return r;
}

bool NeighbourPrinted(const std::string &got)
{
    return kalvitest::TextPrinted(kalvitest::kNeighbourText, got);
}

std::string Describe(const kalvitest::NeighbourCase &c, int afc)
{
    char s[128];
    std::snprintf(s, sizeof s, "neighbour %+.0f Hz %+.0f dB, lag %.1f symbols, %s, AFC %s", c.offset,
                  c.levelDb, c.lag,
                  c.snrDb > 90.0 ? "clean" : (std::to_string(static_cast<int>(c.snrDb)) + " dB").c_str(),
                  afc ? "on" : "off");
    return s;
}

// The over of a station coming on or going off beside it, as orvtool
// kalvi-rx reads it (squelch open), two seconds of silence after it.
std::string ReadMidOver(const kalvitest::MidOverCase &c, unsigned seed, int afc)
{
    const std::vector<double> audio = kalvitest::WithStationBetween(c, seed);
    CRxStandalone rx;
    rx.Open(c.qpsk ? 10 : 3, c.clicked, c.qpsk ? 31.25 : 0.0, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

} // namespace

TEST(RxBpskNeighbour, TheClickedStationIsReadBesideAnother)
{
    // The AFC moved the carrier between the two stations or onto the
    // neighbour (same level 30 to 50 Hz away: nothing of the wanted text
    // was read until the neighbour's over ended); a neighbour 6 to 10 dB
    // stronger 40 to 75 Hz away, its symbols in step with the wanted ones,
    // garbled it with the AFC off too: the gain control followed the
    // neighbour's envelope and lifted the wanted signal at its own symbol
    // boundaries, where the clock then read it, and the detector's low-pass
    // let the neighbour's near half through.
    // Each case pooled over three recordings: at most the README's lone
    // station figure.
    struct Case {
        kalvitest::NeighbourCase c;
        int afc;
    };
    const Case cases[] = {
        {{-30.0, 0.0, 0.0, 99.0}, 1},  {{30.0, 0.0, 0.5, -5.0}, 1},  {{-40.0, 0.0, 0.0, 0.0}, 1},
        {{40.0, 0.0, 0.5, 99.0}, 1},   {{-50.0, 0.0, 0.0, 99.0}, 1}, {{50.0, 0.0, 0.0, 0.0}, 1},
        {{40.0, 6.0, 0.0, 99.0}, 0},   {{-40.0, 6.0, 0.0, -5.0}, 1}, {{-40.0, 6.0, 0.5, 0.0}, 1},
        {{40.0, 10.0, 0.0, 0.0}, 0},   {{50.0, 10.0, 0.0, 99.0}, 1}, {{-50.0, 10.0, 0.0, -5.0}, 0},
        {{60.0, 10.0, 0.0, 99.0}, 0},  {{-60.0, 10.0, 0.0, 0.0}, 1}, {{75.0, 10.0, 0.0, -5.0}, 1},
        {{-75.0, 10.0, 0.0, 99.0}, 0},
    };
    for (const Case &k : cases) {
        double cer = 0.0;
        for (unsigned seed : {4400u, 4401u, 4402u}) {
            const Read r = ReadWanted(k.c, k.afc, seed);
            cer += kalvitest::AlignedCer(kalvitest::kWantedText, r.text) / 3.0;
            EXPECT_FALSE(NeighbourPrinted(r.text))
                << Describe(k.c, k.afc) << ", seed " << seed << ": [" << r.text << "]";
            EXPECT_LT(r.farthest, 3.0) << Describe(k.c, k.afc) << ", seed " << seed;
        }
        EXPECT_LE(cer, 0.033) << Describe(k.c, k.afc);
    }
}

TEST(RxBpskNeighbour, AStrongerStationThirtyHertzAwayNeverTakesTheCarrier)
{
    // No receiver reads through a station 10 dB stronger 30 Hz away; but the
    // AFC moved the carrier onto it and printed its text, and the wanted
    // station's text after the neighbour's over was lost too. Each band is a
    // recording of its own; what the wanted station sent after the other's
    // over is read as a lone station reads, pooled over them.
    double after = 0.0;
    int recordings = 0;
    for (double offset : {30.0, -30.0})
        for (double lag : {0.0, 0.5})
            for (double snr : {99.0, -5.0}) {
                const kalvitest::NeighbourCase c{offset, 10.0, lag, snr};
                const Read r = ReadWanted(c, 1);
                const std::string tail = kalvitest::WantedTextAfter(kalvitest::NeighbourEnd(c) + 1.0);
                EXPECT_FALSE(NeighbourPrinted(r.text)) << Describe(c, 1) << ": [" << r.text << "]";
                after += kalvitest::AlignedCer(tail, r.text);
                recordings++;
                // While it is on the air the loop cannot hold the wanted
                // signal, and the capture may take the carrier part of the
                // way; never onto the neighbour.
                EXPECT_GT(r.nearest, 10.0) << Describe(c, 1);
            }
    EXPECT_LE(after / recordings, 0.01);
}

TEST(RxBpskNeighbour, AStationComingOnOrGoingOffMidOverCostsNoMoreThanTheOverAlone)
{
    // A station 10 dB stronger 40-50 Hz away that came on 6-9 s into the
    // over cost 10-12 % of it, AFC on or off: the level control, set by the
    // strongest signal in the band, stepped the wanted signal down by ten
    // decibels, and the decoder, judging each word against the level of the
    // bits before it, took the next seconds of words for noise and dropped
    // them. One going off steps it up, which the words survived.
    // Pooled over three recordings (it comes on 6, 7.5 or 9 s in, or goes off
    // 8, 9.5 or 11 s in): what the same over reads alone, and one character
    // more.
    struct Case {
        double offset, levelDb, snrDb;
        bool on; // comes on (else goes off)
        int afc;
    };
    const Case cases[] = {
        {40.0, 10.0, 99.0, true, 1},  {-50.0, 10.0, 0.0, true, 0}, {50.0, 6.0, -5.0, true, 1},
        {-40.0, 10.0, 99.0, true, 0}, {50.0, 10.0, 0.0, false, 1},
    };
    std::map<std::pair<double, int>, double> alone; // by SNR and AFC
    for (const Case &k : cases) {
        double cer = 0.0;
        const std::pair<double, int> key{k.snrDb, k.afc};
        const bool readAlone = !alone.count(key);
        for (unsigned seed : {9800u, 9801u, 9802u}) {
            kalvitest::MidOverCase c;
            c.offset = k.offset;
            c.levelDb = k.levelDb;
            c.snrDb = k.snrDb;
            const double at = 1.5 * (seed % 3);
            c.from = k.on ? 6.0 + at : 0.3;
            c.until = k.on ? 40.0 : 8.0 + at;
            const std::string got = ReadMidOver(c, seed, k.afc);
            cer += kalvitest::AlignedCer(kalvitest::kWantedText, got) / 3.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(got)) << "seed " << seed << ": [" << got << "]";
            c.until = c.from;
            if (readAlone)
                alone[key] +=
                    kalvitest::AlignedCer(kalvitest::kWantedText, ReadMidOver(c, seed, k.afc)) / 3.0;
        }
        // One character more than the over alone reads.
        EXPECT_LE(cer, alone[key] + 1.0 / static_cast<double>(kalvitest::kWantedText.size()))
            << "neighbour " << k.offset << " Hz +" << k.levelDb << " dB, " << (k.on ? "on" : "off") << ", "
            << k.snrDb << " dB, AFC " << k.afc;
    }
}

namespace
{

// The wanted station clicked at 1000 Hz at -5 dB, coming on the air after
// the others (they are on from 0.3 s, it from 1 s), read as kalvi-rx reads
// (squelch open) or as the window reads (squelch at its default).
struct BandRead {
    std::string text;
    double farthest = 0.0; // Hz the carrier strayed from the wanted signal
};

BandRead ReadBand(const kalvitest::BusyBandCase &c, unsigned seed, int squelch, int afc = 1)
{
    const std::vector<double> audio = kalvitest::BusyBand(c, seed);
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(3, c.clicked, 0.0, 170.0, afc);
    BandRead r;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        r.farthest = std::max(r.farthest, std::fabs(rx.m_Rx.m_pDem->m_Carrier - c.clicked));
    }
    const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    r.text = rx.TakeText();
    return r;
}

kalvitest::BusyBandCase Beside(std::vector<double> offsets, double levelDb = 0.0)
{
    kalvitest::BusyBandCase c;
    for (size_t i = 0; i < offsets.size(); i++) {
        kalvitest::BandStation b;
        b.offset = offsets[i];
        b.levelDb = levelDb;
        b.start = 0.3 + 0.37 * static_cast<double>(i);
        b.seconds = 50.0;
        b.text = kalvitest::kBandTexts[i % 4];
        c.others.push_back(b);
    }
    return c;
}

} // namespace

TEST(RxBpskNeighbour, QpskBesideAStrongerStationReadsWithTheAfcOnAsWithItOff)
{
    // QPSK31 beside a BPSK31 station 10 dB stronger 40 Hz below lost two
    // thirds of the over with the AFC on when that station came on in the
    // middle of it (one 6 dB stronger, a half), a fifth when it went off,
    // four fifths when it was on the air all through (0-2 % with the AFC
    // off): the band-centre step read the centre of the two signals' power
    // and took the carrier 17 Hz towards the other station, where the
    // decoder read neither. Pooled over three recordings a case: what the AFC-off
    // reader reads, and two characters more (with the station on the air
    // all through, the decoder's own tracking sits a few tenths of a hertz
    // its way and reads about a character less); the other station's text
    // is never printed.
    struct Case {
        double levelDb, snrDb;
        int state; // 0 comes on 6-9 s in, 1 goes off 8-11 s in, 2 on all through
    };
    const Case cases[] = {{10.0, 99.0, 0}, {10.0, 0.0, 1}, {10.0, -5.0, 2}, {6.0, 0.0, 0}};
    for (const Case &k : cases) {
        double on = 0.0, off = 0.0;
        for (unsigned seed : {9800u, 9801u, 9802u}) {
            kalvitest::MidOverCase c;
            c.qpsk = true;
            c.offset = -40.0;
            c.levelDb = k.levelDb;
            c.snrDb = k.snrDb;
            const double at = 1.5 * (seed % 3);
            c.from = k.state == 0 ? 6.0 + at : 0.3;
            c.until = k.state == 1 ? 8.0 + at : 40.0;
            const std::string got = ReadMidOver(c, seed, 1);
            on += kalvitest::AlignedCer(kalvitest::kWantedText, got) / 3.0;
            off += kalvitest::AlignedCer(kalvitest::kWantedText, ReadMidOver(c, seed, 0)) / 3.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(got)) << "seed " << seed << ": [" << got << "]";
        }
        EXPECT_LE(on, off + 2.0 / static_cast<double>(kalvitest::kWantedText.size()))
            << "+" << k.levelDb << " dB, " << k.snrDb << " dB, state " << k.state;
    }
}

TEST(RxBpskNeighbour, StationsAlreadyOnTheAirNeverTakeTheCarrier)
{
    // A station already sending 30 Hz away showed its idle, or its data
    // with the wanted one's, inside the capture's reach before the wanted
    // one came on: the capture moved the carrier 15-25 Hz towards it, the
    // loop pulled in the rest, and its text was printed instead.
    // Pooled over three recordings a band.
    struct Case {
        const char *name;
        kalvitest::BusyBandCase c;
    };
    kalvitest::BusyBandCase crowd;
    crowd.clicked = 885.0;
    crowd.others = kalvitest::CrowdedBand(885.0, 9105u);
    const Case cases[] = {
        {"equal at +30 Hz", Beside({30.0})},
        {"equal at -30 and +30 Hz", Beside({-30.0, 30.0})},
        {"ten stations 45-50 Hz apart", crowd},
    };
    for (const Case &k : cases) {
        double cer = 0.0;
        for (unsigned seed : {9100u, 9101u, 9105u}) {
            const BandRead r = ReadBand(k.c, seed, 0);
            cer += kalvitest::AlignedCer(kalvitest::kWantedText, r.text) / 3.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(r.text))
                << k.name << ", seed " << seed << ": [" << r.text << "]";
            // Within what the loop pulls in by itself, far from the others.
            EXPECT_LT(r.farthest, 5.0) << k.name << ", seed " << seed;
        }
        EXPECT_LE(cer, 0.05) << k.name;
    }
}

TEST(RxBpskNeighbour, TheWindowReadsTheClickedStationOnACrowdedBand)
{
    // Ten stations 45-50 Hz apart fill the band the squelch reads the noise
    // level from: the clicked one never stood out of it, and the window
    // printed nothing of a whole over. Then, with the squelch opening on the
    // loop's hold, the AFC's steps (driven by the neighbours' beats) still
    // loosened the hold until the squelch closed: the window lost 12-43 % of
    // the last three overs, which orvtool kalvi-rx with the AFC off read
    // whole.
    // Pooled over three recordings at each of three clicked stations.
    double cer = 0.0;
    for (double clicked : {790.0, 885.0, 980.0})
        for (unsigned seed : {9101u, 9102u, 9103u}) {
            kalvitest::BusyBandCase c;
            c.clicked = clicked;
            c.others = kalvitest::CrowdedBand(clicked, seed);
            const BandRead r = ReadBand(c, seed, 300);
            cer += kalvitest::AlignedCer(kalvitest::kWantedText, r.text) / 9.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(r.text))
                << clicked << " Hz, seed " << seed << ": [" << r.text << "]";
        }
    EXPECT_LE(cer, 0.03);
}

TEST(RxBpskNeighbour, WithTheAfcOnTheClickedStationIsReadAsWithItOff)
{
    // The clicked station at -5 dB with others sending all through its over.
    // The AFC stepped the carrier to the loop's averaged correction, which
    // the neighbours' beats filled, and every step restarted the loop; the
    // loop's hold and error, read behind a low-pass at the symbol rate,
    // took in stations 30-50 Hz away. A station 6 dB stronger 30 Hz away
    // took the carrier and its whole over was printed (75-80 % CER, AFC off
    // 32 %); equal ones at +-30 Hz cost 20 %, 6 dB stronger ones at +-50 Hz
    // 43 % (AFC off 19 %).
    // Pooled over three recordings a band: the AFC on reads as off.
    struct Case {
        const char *name;
        kalvitest::BusyBandCase c;
    };
    const Case cases[] = {
        {"+6 dB at +30 Hz", Beside({30.0}, 6.0)},
        {"+6 dB at -30 Hz", Beside({-30.0}, 6.0)},
        {"equal at -30 and +30 Hz", Beside({-30.0, 30.0})},
        {"+6 dB at -50 and +50 Hz", Beside({-50.0, 50.0}, 6.0)},
    };
    for (const Case &k : cases) {
        double cerOn = 0.0, cerOff = 0.0;
        for (unsigned seed : {9100u, 9101u, 9102u}) {
            const BandRead on = ReadBand(k.c, seed, 0, 1);
            const BandRead off = ReadBand(k.c, seed, 0, 0);
            cerOn += kalvitest::AlignedCer(kalvitest::kWantedText, on.text) / 3.0;
            cerOff += kalvitest::AlignedCer(kalvitest::kWantedText, off.text) / 3.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(on.text))
                << k.name << ", seed " << seed << ": [" << on.text << "]";
            EXPECT_LT(on.farthest, 10.0) << k.name << ", seed " << seed;
        }
        EXPECT_LE(cerOn, cerOff + 0.02) << k.name << ": AFC off " << cerOff;
    }
}

TEST(RxBpskNeighbour, AStationDriftingThroughTheClickIsNeverFollowed)
{
    // An equal station drifting through the clicked one's frequency. Its
    // idle, on the air before the wanted station came on 20 Hz from the
    // click, was taken for the clicked signal and the carrier followed it
    // across the band: its text was printed in every recording, in the
    // window too. One coming down from 40 Hz at 2.5 Hz/s drew the carrier
    // after it as it passed, and the AFC-on reader lost twice what the
    // AFC-off one did. The AFC-off figure is what a carrier left on the
    // click reads through the crossing; taken off the click, the carrier
    // comes back once the station is seen moving, a few seconds in.
    // Pooled over three recordings a case.
    struct Case {
        const char *name;
        double offset, drift;
        int squelch;
        double overOff; // CER the AFC-on reader may lose beyond the AFC-off one
    };
    const Case cases[] = {
        {"from -20 Hz at 1 Hz/s", -20.0, 1.0, 0, 0.10},
        {"from -20 Hz at 1 Hz/s, the window", -20.0, 1.0, 300, 0.10},
        {"from +40 Hz at -2.5 Hz/s", 40.0, -2.5, 0, 0.05},
    };
    for (const Case &k : cases) {
        kalvitest::BusyBandCase c = Beside({k.offset});
        c.others[0].drift = k.drift;
        double cerOn = 0.0, cerOff = 0.0;
        for (unsigned seed : {9101u, 9103u, 9105u}) {
            const BandRead on = ReadBand(c, seed, k.squelch, 1);
            const BandRead off = ReadBand(c, seed, 0, 0);
            cerOn += kalvitest::AlignedCer(kalvitest::kWantedText, on.text) / 3.0;
            cerOff += kalvitest::AlignedCer(kalvitest::kWantedText, off.text) / 3.0;
            EXPECT_FALSE(kalvitest::BandTextPrinted(on.text))
                << k.name << ", seed " << seed << ": [" << on.text << "]";
        }
        EXPECT_LE(cerOn, cerOff + k.overOff) << k.name << ": AFC off " << cerOff;
    }
}

TEST(RxBpskNeighbour, TheClickedStationDriftingAloneIsFollowed)
{
    // What tells a station sweeping past must leave a lone clicked one that
    // drifts to the carrier loop, which takes the carrier along.
    for (const double drift : {1.0, -1.0}) {
        kalvitest::SignalShape w;
        w.carrier = 1000.0;
        w.leadSeconds = 1.0;
        w.tailSeconds = 1.0;
        w.drift = drift;
        std::vector<double> audio = kalvitest::BpskSignal(kalvitest::kWantedText, w);
        kalvitest::AddNoise(audio, kalvitest::OverPower(audio, w), -5.0, 7u);
        CRxStandalone rx;
        rx.Open(3, w.carrier, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        EXPECT_LE(kalvitest::AlignedCer(kalvitest::kWantedText, got), 0.02)
            << drift << " Hz/s: [" << got << "]";
    }
}
