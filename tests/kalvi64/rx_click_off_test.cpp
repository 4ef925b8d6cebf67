// Where the operator clicks: a station clicked 10-20 Hz off on a busy band
// is pulled onto as a lone one is (the nearest signal to the click within
// the usual 25 Hz pull, its neighbours 35 Hz or more from the click), in
// BPSK31, QPSK31, QPSK63 and MFSK16, and its neighbours are never taken
// nor printed; an over after digital silence (a file, a muted input) is
// caught as one after band noise. Each property is pooled over a few
// recordings; the signals come from the modes' definitions, mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

namespace
{

constexpr int kWindowSquelch = 300;

struct Read {
    std::string text;
    double last = 0.0; // Hz from the wanted station where the carrier ended its over
};

// Reads a recording clicked at `clicked` Hz, as orvtool kalvi-rx reads
// (squelch 0) or as the window reads, AFC on; `wanted` is where the wanted
// station's carrier (MFSK: its lowest tone) is, `until` the seconds into
// the recording where its over ends.
Read ReadAt(const std::vector<double> &audio, int mode, double speed, double clicked, int squelch,
            double wanted, double until)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, clicked, speed, 170.0, 1);
    Read r;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        if (static_cast<double>(at) / kalvitest::kRate < until)
            r.last = rx.m_Rx.m_pDem->m_Carrier - wanted;
    }
    const std::vector<double> flush(3 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    r.text = rx.TakeText();
    return r;
}

// Pools the wanted text's CER over a few recordings and tells which
// printed a neighbour's text.
struct Pool {
    double errors = 0.0;
    int recordings = 0;
    std::string printedNeighbour;
    void Add(const std::string &name, const Read &r)
    {
        errors += kalvitest::AlignedCer(kalvitest::kWantedText, r.text);
        recordings++;
        if (kalvitest::BandTextPrinted(r.text))
            printedNeighbour += name + ": [" + r.text + "]\n";
    }
    double Cer() const { return recordings ? errors / recordings : 0.0; }
};

// The wanted station at -5 dB (BPSK31 or QPSK, sending kWantedText from
// 1 s on) with equal BPSK31 stations on both sides of it, on the air
// through its over from before it starts; clicked `clickOff` Hz from it.
struct ClickCase {
    const char *name;
    bool qpsk;
    double baud;
    double clickOff; // Hz the click lies from the wanted station
    double below, above;
    unsigned firstSeed = 9601; // of the three recordings pooled
};

// Reads one recording of a case as kalvi-rx and as the window read into
// the pool. BPSK's loop holds the carrier within 4 Hz of the station,
// QPSK's decoder within `qpskHold` Hz (0: not checked).
void ReadCase(const ClickCase &k, unsigned seed, Pool &pool, double qpskHold)
{
    kalvitest::BusyBandCase c;
    c.qpsk = k.qpsk;
    c.baud = k.baud;
    int at = 0;
    for (double off : {k.below, k.above}) {
        kalvitest::BandStation b;
        b.offset = off;
        b.start = 0.3 + 0.37 * at;
        b.seconds = 50.0;
        b.text = kalvitest::kBandTexts[at++];
        c.others.push_back(b);
    }
    const std::vector<double> audio = kalvitest::BusyBand(c, seed);
    // The neighbours send on after the wanted over: it ends where the
    // recording of it alone does, a second before its end.
    kalvitest::BusyBandCase alone = c;
    alone.others.clear();
    alone.snrDb = 99.0;
    const double end = static_cast<double>(kalvitest::BusyBand(alone, seed).size()) / kalvitest::kRate - 1.0;
    for (int squelch : {0, kWindowSquelch}) {
        const std::string name =
            std::string(k.name) + ", seed " + std::to_string(seed) + ", squelch " + std::to_string(squelch);
        const Read r = ReadAt(audio, k.qpsk ? 10 : 3, k.qpsk ? k.baud : 0.0, c.clicked + k.clickOff, squelch,
                              c.clicked, end);
        pool.Add(name, r);
        // BPSK's loop holds the carrier on the station; QPSK's
        // decoder reads it a few hertz either way.
        if (!k.qpsk) {
            EXPECT_LT(std::fabs(r.last), 4.0) << name;
        } else if (qpskHold > 0.0) {
            EXPECT_LT(std::fabs(r.last), qpskHold) << name;
        }
    }
}

// Pooled over three recordings (from its first seed) each case reads
// within `limit` CER and prints no neighbour's text, the carrier held as
// ReadCase says.
void ExpectFound(const ClickCase *cases, size_t n, double limit = 0.03, double qpskHold = 0.0)
{
    for (size_t i = 0; i < n; i++) {
        Pool pool;
        for (unsigned seed = cases[i].firstSeed; seed < cases[i].firstSeed + 3; seed++)
            ReadCase(cases[i], seed, pool, qpskHold);
        EXPECT_LE(pool.Cer(), limit) << cases[i].name;
        EXPECT_EQ(pool.printedNeighbour, "") << cases[i].name;
    }
}

} // namespace

TEST(RxClickOff, ABpskStationClickedOffAmongNeighboursIsFound)
{
    // Clicked 10-20 Hz off with equal stations 50-60 Hz from it, it read
    // 50-56 % until its neighbours stopped (the same click on it alone
    // 0 %): with another signal in its window the capture never moved the
    // carrier further than the loop pulls by itself. With the station
    // beyond the click 60 Hz off, the near line of its data lies about a
    // symbol rate from the clicked station's idle line: the idle was taken
    // for one whose line could belong to the neighbour's idle as well, and
    // clicked 10-15 Hz off it read 24-34 % (the other way 1-2 %). Clicked
    // 15 Hz below it with the stations 60 Hz below and 55 Hz above, one
    // recording in six lost a quarter of the over, and 14 Hz above with
    // them 50 Hz below and 60 Hz above one lost four fifths: the click lies
    // on one of the idle's lines, whose onset the loop read as a signal
    // locked for one block, and the station the window showed in that
    // block, remembered as the neighbour of a locked one, kept the carrier
    // off the station for ten seconds (pooled over recordings that hold
    // such a one).
    const ClickCase cases[] = {
        {"click +15, stations -50 and +55", false, 31.25, 15.0, -50.0, 55.0},
        {"click -12, stations -55 and +60", false, 31.25, -12.0, -55.0, 60.0},
        {"click +20, stations -60 and +55", false, 31.25, 20.0, -60.0, 55.0},
        {"click -18, stations -55 and +50", false, 31.25, -18.0, -55.0, 50.0},
        {"click +12, stations -55 and +60", false, 31.25, 12.0, -55.0, 60.0},
        {"click -16, stations -60 and +55", false, 31.25, -16.0, -60.0, 55.0},
        {"click -15, stations -60 and +55", false, 31.25, -15.0, -60.0, 55.0, 9611u},
        {"click +14, stations -50 and +60", false, 31.25, 14.0, -50.0, 60.0, 9604u},
    };
    ExpectFound(cases, std::size(cases));
}

TEST(RxClickOff, ABpskStationClickedOnAnIdleLineAmongNeighboursIsReadFromItsFirstWords)
{
    // Clicked 15-16 Hz below the station, on its idle's lower line, with
    // the stations 60 Hz below and 55 Hz above it, the idle named among
    // them was taken only once three blocks in a row had shown it, and in
    // the neighbours' beats its lines missed a block in three: in one
    // recording of a dozen the carrier reached the station seconds late and
    // the first words were lost (4-6 %), where the lone click reads them.
    const ClickCase cases[] = {
        {"click -15, stations -60 and +55", false, 31.25, -15.0, -60.0, 55.0, 9622u},
        {"click -16, stations -60 and +55", false, 31.25, -16.0, -60.0, 55.0, 9622u},
    };
    ExpectFound(cases, std::size(cases), 0.01);
}

TEST(RxClickOff, AQpsk31StationClickedOffAmongNeighboursIsFound)
{
    // Clicked 10-12 Hz off with BPSK31 stations 50-55 Hz from it, it lost
    // 14-18 % (a neighbour's side in the window kept the capture from
    // placing it) or read a quarter of its symbol rate off. Clicked 14-15
    // Hz above it, about half its symbol rate, it lost a quarter: the
    // decoder reads a signal that far off as well as one at its carrier
    // (garbled), which kept the capture from moving onto the station, and
    // the band-centre step later left the carrier a quarter of the rate
    // off it for the rest of the over. Clicked 18 Hz above it, it lost half
    // the over: the capture remembered the station below from before the
    // over and moved nothing that way, not even onto the station between.
    // Clicked 13 Hz above it, one recording in twenty lost four fifths of
    // the over: as the station's idle began, the decoder's reading turned
    // by a quarter read better than its own, and the carrier was turned a
    // quarter of the rate towards the station, 5 Hz short of it, from where
    // the decoder's own tracking carried it a quarter off for good (pooled
    // over recordings that hold such a one). Clicked 18 Hz above it with
    // the neighbours 50 and 60 Hz from it, one recording in six lost four
    // fifths with the squelch open: the decoder's reading turned the
    // carrier off the click before the idle's lines had shown, and the idle
    // was no longer sought from there.
    const ClickCase cases[] = {
        {"click +10, BPSK31 stations -50 and +55", true, 31.25, 10.0, -50.0, 55.0},
        {"click -12, BPSK31 stations -55 and +50", true, 31.25, -12.0, -55.0, 50.0},
        {"click +15, BPSK31 stations -50 and +55", true, 31.25, 15.0, -50.0, 55.0},
        {"click +14, BPSK31 stations -50 and +55", true, 31.25, 14.0, -50.0, 55.0},
        {"click +18, BPSK31 stations -50 and +55", true, 31.25, 18.0, -50.0, 55.0},
        {"click +13, BPSK31 stations -50 and +55", true, 31.25, 13.0, -50.0, 55.0, 9600u},
        {"click +18, BPSK31 stations -50 and +60", true, 31.25, 18.0, -50.0, 60.0, 9610u},
    };
    ExpectFound(cases, std::size(cases));
}

TEST(RxClickOff, AQpsk31StationPulledOnAmongNeighboursReadsFromItsFirstWords)
{
    // Clicked 18 Hz below the station with the others 60 Hz below and 55 Hz
    // above it, one recording in six lost its first words (7-9 %): before
    // the carrier moved, the symbol timing had followed the station 42 Hz
    // from the click, whose symbols began half a symbol from the clicked
    // one's; after the move the timing stepped past the station's and came
    // to rest between its symbols for three seconds, and the frequency
    // measurement, reading garbled symbols, took the carrier 1.8 Hz off.
    // Pulled on, it reads as the same click alone does.
    const ClickCase cases[] = {
        {"click -18, BPSK31 stations -60 and +55", true, 31.25, -18.0, -60.0, 55.0, 9610u},
    };
    ExpectFound(cases, std::size(cases), 0.01);
}

TEST(RxClickOff, AQpsk31StationClickedHalfItsRateOffIsNotTurnedShortOfIt)
{
    // Recordings in which, clicked 16.5-17 Hz above the station, the
    // decoder's reading turned by a quarter read better than its own as the
    // station's idle began: the carrier was turned a quarter of the symbol
    // rate from the click (towards the station, 9 Hz short of it, or in one
    // the wrong way) a block before the fine spectrum had named its idle,
    // which was no longer sought once the carrier had left the click. From there the decoder
    // does not pull in and the block spectrum reads the station and its
    // neighbour as one: a seventh of the over was lost with the squelch
    // open, where the window, its squelch still shut in the block of the
    // turn, took no turn and read it whole as the same click alone does.
    struct Recording {
        ClickCase k;
        unsigned seed;
    };
    const Recording recordings[] = {
        {{"click +17, BPSK31 stations -55 and +60", true, 31.25, 17.0, -55.0, 60.0}, 9604u},
        {{"click +16.5, BPSK31 stations -55 and +60", true, 31.25, 16.5, -55.0, 60.0}, 9609u},
    };
    Pool pool;
    for (const Recording &r : recordings)
        ReadCase(r.k, r.seed, pool, 31.25 / 8.0);
    EXPECT_LE(pool.Cer(), 0.02);
    EXPECT_EQ(pool.printedNeighbour, "");
}

TEST(RxClickOff, AQpsk63StationClickedOffAmongNeighboursIsPulledOn)
{
    // Clicked 10-20 Hz off with BPSK31 stations 50-60 Hz from it, it lost
    // 75-81 %: its own width reaches as far as the neighbours lie, the
    // window read all three as one signal and the carrier never left the
    // click. Pulled on once its data showed, it still lost its first words
    // (10-22 %): its idle's lines lie 3-13 Hz from the neighbours' idle
    // lines, closer than the block spectrum tells apart. Its idle now
    // names it, and it is held there after the over (the band's centre
    // lies between the stations). Clicked 10 Hz above it with the nearer
    // station 50 Hz above (its idle line 3 Hz from the station's own), it
    // lost 11 % pooled, a third of the over in some recordings: the
    // decoder's own tracking had drawn the carrier a little under an eighth
    // of the symbol rate from the station by the time its idle was told,
    // near enough that the idle was left to the decoder, which stalled
    // there, at the eighth where its measurement folds; and after the over
    // a quarter turn took the carrier 16 Hz off the station, towards the
    // station below.
    const ClickCase cases[] = {
        {"click +12, BPSK31 stations -50 and +55", true, 62.5, 12.0, -50.0, 55.0},
        {"click -18, BPSK31 stations -55 and +60", true, 62.5, -18.0, -55.0, 60.0},
        {"click +10, BPSK31 stations -60 and +50", true, 62.5, 10.0, -60.0, 50.0},
    };
    ExpectFound(cases, std::size(cases), 0.03, 62.5 / 8.0);
}

TEST(RxClickOff, AnMfskStationClickedOffAmongNeighboursIsFound)
{
    // MFSK16 clicked 12 Hz below its lowest tone with BPSK31 stations near
    // its tones lost 82 %. Clicked 12-15 Hz above it with BPSK31 stations
    // 45 Hz outside the tones it lost 4-40 %: the one above came on before
    // the over and its line beside the set was taken for one of the
    // station's tones, and the idle, with the one below 45 Hz from it, did
    // not stand alone. With them 50 Hz outside, that line moved the carrier
    // before the over on noise alone in the set, 22 Hz up; the idle then lay
    // 34 Hz below it, beyond the search, and kalvi-rx read the over two
    // tones off (84-88 % lost in two recordings of three). Clicked 12-17 Hz
    // above it with the one below 45 Hz from the tones and the one above
    // 55-60 Hz, the idle stood alone in single blocks but never in two in a
    // row, as the neighbours' text rose and fell beside it, and one
    // recording was read a tone off throughout (84 % of it lost).
    struct Case {
        const char *name;
        double wantedOff;    // Hz the lowest tone lies from the click
        double below, above; // BPSK31 stations from the lowest tone
        unsigned firstSeed = 9701;
    };
    const Case cases[] = {
        {"click 12 Hz below, BPSK31 40 Hz below and above the tones", 12.0, -40.0, 274.0},
        {"click 15 Hz above, BPSK31 50 Hz below and 40 Hz above the tones", -15.0, -50.0, 274.0},
        {"click 12 Hz above, BPSK31 45 Hz below and above the tones", -12.0, -45.0, 279.0},
        {"click 15 Hz above, BPSK31 45 Hz below and above the tones", -15.0, -45.0, 279.0},
        {"click 12 Hz above, BPSK31 50 Hz below and above the tones", -12.0, -50.0, 284.0},
        {"click 12 Hz above, BPSK31 45 Hz below and 55 Hz above the tones", -12.0, -45.0, 289.0, 9713},
        {"click 17 Hz above, BPSK31 45 Hz below and 60 Hz above the tones", -17.0, -45.0, 294.0, 9713},
    };
    for (const Case &k : cases) {
        Pool pool;
        for (unsigned seed = k.firstSeed; seed < k.firstSeed + 3; seed++) {
            kalvitest::MfskBusyCase c;
            c.wantedOff = k.wantedOff;
            c.others.push_back({true, k.below, 0.0, kalvitest::kBandTexts[0]});
            c.others.push_back({true, k.above, 0.0, kalvitest::kBandTexts[1]});
            const std::vector<double> audio = kalvitest::MfskBusyBand(c, seed);
            const double end = static_cast<double>(audio.size()) / kalvitest::kRate - 1.0;
            for (int squelch : {0, kWindowSquelch}) {
                const Read r = ReadAt(audio, 8, 0.0, kalvitest::kMfskWanted, squelch,
                                      kalvitest::kMfskWanted + k.wantedOff, end);
                pool.Add(std::string(k.name) + ", seed " + std::to_string(seed) + ", squelch " +
                             std::to_string(squelch),
                         r);
                EXPECT_LT(std::fabs(r.last), 4.0) << k.name << ", seed " << seed << ", squelch " << squelch;
            }
        }
        EXPECT_LE(pool.Cer(), 0.03) << k.name;
        EXPECT_EQ(pool.printedNeighbour, "") << k.name;
    }
}

TEST(RxClickOff, AnOverAfterDigitalSilenceIsCaughtAsOneAfterNoise)
{
    // A clean BPSK31 over with the usual 32 reversals of preamble after
    // exact zeros (a file, a muted input), clicked 6-18 Hz off, lost its
    // first words or read garbage throughout in most offsets, where the
    // same over after band noise read whole: the noise floor read from
    // zeros is no floor of a band.
    struct Case {
        double off;
        double lead; // s of zeros before the over
    };
    const Case cases[] = {{6.0, 1.0},   {-6.0, 2.3}, {9.0, 2.3},   {-9.0, 1.0}, {12.0, 1.0},
                          {-12.0, 2.3}, {15.0, 2.3}, {-15.0, 1.0}, {18.0, 1.0}, {-18.0, 2.3}};
    Pool pool;
    for (const Case &k : cases) {
        kalvitest::SignalShape s;
        s.carrier = 1000.0 + k.off;
        s.leadSeconds = k.lead;
        s.tailSeconds = 1.0;
        s.preambleBits = 32;
        const std::vector<double> audio = kalvitest::BpskSignal(kalvitest::kWantedText, s);
        const double end = static_cast<double>(audio.size()) / kalvitest::kRate - 1.0;
        for (int squelch : {0, kWindowSquelch}) {
            const Read r = ReadAt(audio, 3, 0.0, 1000.0, squelch, s.carrier, end);
            const std::string name =
                std::to_string(static_cast<int>(k.off)) + " Hz, squelch " + std::to_string(squelch);
            pool.Add(name, r);
            EXPECT_LE(kalvitest::AlignedCer(kalvitest::kWantedText, r.text), 0.1)
                << name << ": [" << r.text << "]";
            EXPECT_LT(std::fabs(r.last), 3.0) << name;
        }
    }
    EXPECT_LE(pool.Cer(), 0.02);
}

TEST(RxClickOff, ALoneQpskStationAtTheEdgeOfThePullIsNotTakenForANeighbour)
{
    // A lone QPSK31 station at -5 dB clicked 25 Hz off, after a second of
    // noise: its spectrum, read in noise, placed it a few hertz beyond the
    // capture's reach now and then, which the capture took for another
    // station there and kept the carrier from moving that way for seconds
    // (3.1 % of the over lost, pooled, where it reads 1.3 %).
    const std::string sentence = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n";
    const std::string over = sentence + sentence + sentence;
    double errors = 0.0;
    int recordings = 0;
    for (double off : {25.0, -25.0})
        for (unsigned seed = 6100; seed < 6106; seed++) {
            kalvitest::SignalShape s;
            s.carrier = 1000.0 + off;
            s.leadSeconds = s.tailSeconds = 0.0;
            std::vector<double> audio = kalvitest::QpskSignal(over, false, s);
            const double power = kalvitest::MeanSquare(audio, 0, audio.size());
            audio.insert(audio.begin(), static_cast<size_t>(kalvitest::kRate), 0.0);
            audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
            kalvitest::AddNoise(audio, power, -5.0, seed);
            const Read r = ReadAt(audio, 10, 31.25, 1000.0, 0, s.carrier, 1e9);
            errors += kalvitest::AlignedCer(over, r.text);
            recordings++;
        }
    EXPECT_LE(errors / recordings, 0.02);
}
