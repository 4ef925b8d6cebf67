// MFSK16 where the clicked station is not alone or not where it was
// clicked: beside a BPSK31 station just outside its tones or another MFSK16
// station beyond them, and a weak one whose lowest tone lies 10-20 Hz above
// where it was clicked. Read as orvtool kalvi-rx reads (squelch open) and as the window
// reads (squelch at its default), AFC on; the signals come from the tests'
// own MFSK16 generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/rx_set.h"
#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"

namespace
{

constexpr int kWindowSquelch = 300;
// MFSK16 alone at -5 dB reads within 1 % CER: what the clicked station
// beside others must read too, pooled over a few recordings.
constexpr double kAsALoneStation = 0.01;

struct Read {
    std::string text;
    double farthest = 0.0; // Hz the carrier strayed from the wanted station's lowest tone
};

// Reads the audio clicked at kMfskWanted; the carrier's stray is measured
// from `from` seconds on while the wanted station sends.
Read ReadMfsk(const std::vector<double> &audio, double wanted, int squelch, double from, double until)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(8, kalvitest::kMfskWanted, 0.0, 170.0, 1);
    Read r;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        const double t = static_cast<double>(at) / kalvitest::kRate;
        if (t >= from && t < until)
            r.farthest = std::max(r.farthest, std::fabs(rx.m_Rx.m_pDem->m_Carrier - wanted));
    }
    const std::vector<double> flush(4 * 11025, 0.0);
    rx.Feed(flush.data(), flush.size());
    r.text = rx.TakeText();
    return r;
}

} // namespace

TEST(RxMfskBusy, TheClickedStationIsReadBesideAnother)
{
    // The AFC took the strongest peak just outside the tone set for one of
    // the wanted station's own tones and moved the carrier onto it: a
    // BPSK31 station 30 Hz outside the tones, as strong or 6 dB stronger,
    // or an MFSK16 station 6 dB stronger 270 Hz away left 83-100 % of the
    // over unread.
    // Once the search had narrowed to a bin or two beside the tones, the
    // BPSK31 station 6 dB stronger 30 Hz below them showed there only one
    // sideband, only now and then, and passed for a tone of the clicked
    // station's data: the carrier went 18 Hz down and 23-75 % was lost.
    // A BPSK31 station among the tones was read for them: 6 dB stronger it
    // took 97 % of the over, the AFC on or off.
    // Each band a recording of its own; each reader pooled over them reads
    // as a lone station does.
    struct Case {
        const char *name;
        kalvitest::MfskBandStation other;
        unsigned seed;
    };
    const Case cases[] = {
        {"BPSK31 equal 30 Hz below the tones", {true, -30.0, 0.0, kalvitest::kBandTexts[1]}, 9300u},
        {"BPSK31 +6 dB 30 Hz below the tones", {true, -30.0, 6.0, kalvitest::kBandTexts[1]}, 9301u},
        {"BPSK31 +6 dB 30 Hz above the tones", {true, 264.0, 6.0, kalvitest::kBandTexts[1]}, 9302u},
        {"BPSK31 equal 30 Hz above the tones", {true, 264.0, 0.0, kalvitest::kBandTexts[1]}, 9303u},
        {"MFSK16 +6 dB 270 Hz below", {false, -270.0, 6.0, kalvitest::kBandTexts[0]}, 9304u},
        {"BPSK31 +6 dB among the tones", {true, 117.0, 6.0, kalvitest::kBandTexts[1]}, 9305u},
    };
    double cer[2] = {0.0, 0.0}; // kalvi-rx, the window
    for (const Case &k : cases) {
        kalvitest::MfskBusyCase c;
        c.others.push_back(k.other);
        const std::vector<double> audio = kalvitest::MfskBusyBand(c, k.seed);
        const double end = static_cast<double>(audio.size()) / kalvitest::kRate - 1.0;
        for (int window : {0, 1}) {
            const Read r = ReadMfsk(audio, kalvitest::kMfskWanted, window ? kWindowSquelch : 0, 0.0, end);
            const std::string where = std::string(k.name) + (window ? ", the window" : ", kalvi-rx");
            cer[window] += kalvitest::AlignedCer(kalvitest::kWantedText, r.text) / std::size(cases);
            EXPECT_FALSE(kalvitest::BandTextPrinted(r.text)) << where << ": " << r.text;
            // From the start: a quarter of a tone spacing.
            EXPECT_LT(r.farthest, 4.0) << where;
        }
    }
    EXPECT_LE(cer[0], kAsALoneStation) << "kalvi-rx";
    EXPECT_LE(cer[1], kAsALoneStation) << "the window";
}

TEST(RxMfskBusy, AWeakStationIsCaughtFromTheIdleBeforeItsOver)
{
    // 10 Hz above where it is clicked a tone lies nearer the next tone's
    // bin than its own; the AFC moved the carrier only onto a peak outside
    // the tone set, which such a signal shows only now and then, and the
    // decoder measured its error only on runs of the idle tone. At -13 dB
    // these recordings lost 57-100 % of the over (10 Hz above, 12.5 %
    // pooled over 144 recordings; 10 Hz below 3.6 %). Nor may a tone the
    // over's data holds for a few symbols pass for the idle: on frequency
    // it took the carrier 3 Hz off for the rest of the over.
    // Each reader pooled over these recordings reads as 48 recordings a
    // line do at -13 dB, on frequency or 10 Hz off (at most 3.3 %).
    const std::string over = "the quick brown fox jumps over the lazy dog 73\n";
    struct Case {
        double offset;
        unsigned seed;
    };
    const Case cases[] = {{10.0, 6508u}, {10.0, 6525u}, {15.0, 6512u}, {20.0, 6501u}, {0.0, 6528u}};
    double cer[2] = {0.0, 0.0}; // kalvi-rx, the window
    for (const Case &k : cases) {
        kalvitest::SignalShape s;
        s.carrier = kalvitest::kMfskWanted + k.offset;
        s.leadSeconds = s.tailSeconds = 0.0;
        s.postambleBits = 120;
        std::vector<double> audio = kalvitest::Mfsk16Signal(over, s);
        const double power = kalvitest::MeanSquare(audio, 0, audio.size());
        const double end = 1.0 + static_cast<double>(audio.size()) / kalvitest::kRate;
        audio.insert(audio.begin(), static_cast<size_t>(kalvitest::kRate), 0.0);
        audio.insert(audio.end(), static_cast<size_t>(3.0 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(audio, power, -13.0, k.seed);
        for (int window : {0, 1}) {
            // From two seconds into the over on, the carrier sits on the tones.
            const Read r = ReadMfsk(audio, s.carrier, window ? kWindowSquelch : 0, 3.0, end);
            cer[window] += kalvitest::AlignedCer(over, r.text) / std::size(cases);
            EXPECT_LT(r.farthest, 2.5)
                << k.offset << " Hz, seed " << k.seed << (window ? ", the window" : ", kalvi-rx");
        }
    }
    EXPECT_LE(cer[0], 0.033) << "kalvi-rx";
    EXPECT_LE(cer[1], 0.033) << "the window";
}

TEST(RxMfskBusy, AStationClickedInTheMiddleOfItsOverIsCaught)
{
    // With no idle before it, a station 10-15 Hz off shows where its tones
    // lie only by a tone of its data beyond the set now and then; moving
    // onto such a peak was given up along with moving onto another
    // station's, and 80 % of the over was lost.
    // Pooled over the three, no more than the over's first word is lost.
    const std::string over = "the quick brown fox jumps over the lazy dog 73 de ea4xyz ea4xyz pse k\n";
    const double offsets[] = {10.0, -10.0, 15.0};
    double cer = 0.0;
    for (size_t i = 0; i < std::size(offsets); i++) {
        kalvitest::SignalShape s;
        s.carrier = kalvitest::kMfskWanted + offsets[i];
        s.leadSeconds = s.tailSeconds = 0.0;
        s.preambleBits = 0;
        s.postambleBits = 120;
        const std::vector<double> audio = kalvitest::AfterNoise(kalvitest::Mfsk16Signal(over, s), s, 0.5,
                                                                -5.0, 300u + static_cast<unsigned>(i));
        const Read r = ReadMfsk(audio, s.carrier, 0, 0.0, 0.0);
        cer += kalvitest::AlignedCer(over, r.text) / std::size(offsets);
    }
    EXPECT_LE(cer, 0.05);
}

TEST(RxMfskBusy, EightTonesAreReadBesideABpsk31Station)
{
    // The widths the MFSK frequency control looks beside the tone set come
    // from the mode's own tone spacing, here 8 tones 31.25 Hz apart (its
    // far side reaches a spacing beyond the carrier's pull, not MFSK16's
    // 15.6 Hz), clicked on their lowest tone at -5 dB with an equal BPSK31
    // station 30 Hz below it, read as kalvi-rx and the window read; pooled
    // over three recordings.
    const std::string over = "cq cq de ea4xyz ea4xyz the quick brown fox jumps over the lazy dog pse k\n";
    for (const double baud : {31.25}) {
        double cer = 0.0;
        int reads = 0;
        for (unsigned seed : {9401u, 9402u, 9403u}) {
            kalvitest::SignalShape s;
            s.carrier = kalvitest::kMfskWanted;
            s.baud = baud;
            s.leadSeconds = 1.0;
            s.tailSeconds = 1.0;
            std::vector<double> audio = kalvitest::Transmit(8, over, 170.0, s);
            const double power = kalvitest::OverPower(audio, s);
            kalvitest::SignalShape b;
            b.carrier = kalvitest::kMfskWanted - 30.0;
            b.leadSeconds = 0.3;
            b.amplitude = std::sqrt(2.0 * power);
            std::string text;
            while (text.size() * 8.0 / 31.25 < static_cast<double>(audio.size()) / kalvitest::kRate)
                text += kalvitest::kBandTexts[1];
            kalvitest::MixIn(audio, kalvitest::BpskSignal(text, b));
            kalvitest::AddNoise(audio, power, -5.0, seed);
            for (int squelch : {0, kWindowSquelch}) {
                CRxStandalone rx;
                rx.m_Rx.m_SQLevel = squelch;
                rx.Open(8, kalvitest::kMfskWanted, 0.0, 170.0, 1);
                rx.m_Rx.SetMFSKType(2);
                double farthest = 0.0;
                for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                    rx.Feed(audio.data() + at,
                            std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                    farthest =
                        std::max(farthest, std::fabs(rx.m_Rx.m_pDem->m_Carrier - kalvitest::kMfskWanted));
                }
                const std::vector<double> flush(4 * 11025, 0.0);
                rx.Feed(flush.data(), flush.size());
                const std::string got = rx.TakeText();
                const std::string where = std::to_string(baud) + " Bd, seed " + std::to_string(seed) +
                                          ", squelch " + std::to_string(squelch);
                cer += kalvitest::AlignedCer(over, got);
                reads++;
                EXPECT_FALSE(kalvitest::BandTextPrinted(got)) << where << ": " << got;
                // Half the tone spacing: beyond it the tones are read one off.
                EXPECT_LT(farthest, baud / 2.0) << where;
            }
        }
        EXPECT_LE(cer / reads, 0.05) << baud << " Bd";
    }
}

TEST(RxMfskBusy, AnOffClickBesideAStrongerPskStationIsPlacedFromTheIdle)
{
    // A BPSK31 station 5-10 dB stronger 31-46 Hz below the lowest tone, on
    // the air two seconds before the over and sending text as its idle
    // comes: the strongest line in the idle's search was that station's
    // hump, which stands nowhere alone, so the idle beside it was never
    // taken, and a click 8-18 Hz off (toward that station or away from it)
    // was read a tone off, the whole over or until the decoder's tones
    // moved the set (41-73 % lost, pooled), where the click on the station
    // read it whole.
    // Each click, pooled over two recordings and both readers, reads as the
    // click on the station does.
    struct Case {
        const char *name;
        double wantedOff; // Hz the lowest tone lies from the click
        double below;     // the BPSK31 station, from the lowest tone
        double levelDb;   // over the wanted station
    };
    const Case cases[] = {
        {"click 18 Hz below, BPSK31 +6 dB 46 Hz below the tones", 18.0, -46.0, 6.0},
        {"click 8 Hz below, BPSK31 +7 dB 38 Hz below the tones", 8.0, -38.0, 7.0},
        {"click 10 Hz below, BPSK31 +10 dB 33 Hz below the tones", 10.0, -33.0, 10.0},
        {"click 18 Hz above, BPSK31 +7 dB 31 Hz below the tones", -18.0, -31.0, 7.0},
        {"click 16 Hz above, BPSK31 +5 dB 40 Hz below the tones", -16.0, -40.0, 5.0},
    };
    for (const Case &k : cases) {
        double cer = 0.0;
        int reads = 0;
        for (unsigned seed : {4401u, 4402u}) {
            kalvitest::MfskBusyCase c;
            c.wantedOff = k.wantedOff;
            c.snrDb = 0.0;
            // On the air 2.2 s before the over, its text from 1.6 s on.
            c.leadSeconds = 2.5;
            c.others.push_back({true, k.below, k.levelDb, kalvitest::kBandTexts[1], 0.3});
            const std::vector<double> audio = kalvitest::MfskBusyBand(c, seed);
            for (int window : {0, 1}) {
                const Read r = ReadMfsk(audio, kalvitest::kMfskWanted + k.wantedOff,
                                        window ? kWindowSquelch : 0, 0.0, 0.0);
                const std::string where = std::string(k.name) + ", seed " + std::to_string(seed) +
                                          (window ? ", the window" : ", kalvi-rx");
                cer += kalvitest::AlignedCer(kalvitest::kWantedText, r.text);
                reads++;
                EXPECT_FALSE(kalvitest::BandTextPrinted(r.text)) << where << ": " << r.text;
            }
        }
        EXPECT_LE(cer / reads, 0.02) << k.name;
    }
}
