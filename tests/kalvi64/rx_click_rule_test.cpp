// What a click means on a busy band: the signal nearest the click within
// the mode's pull that the mode's detector confirms, nearer winning over
// stronger, and no other station's words printed. Each property is pooled
// over several recordings, read as orvtool kalvi-rx reads (squelch 0) and
// as the window reads (squelch 300).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

namespace
{

constexpr int kSquelches[] = {0, 300};

// The words only another station sends (their callsigns): one of them in
// what was printed is that station's text read as the clicked one's.
std::string NeighbourWords(const std::string &got)
{
    static const char *const words[] = {"dl2abc", "g4kkk",  "i2zzz", "ok3hh",
                                        "f5xyz",  "DL2ABC", "HANS",  "BERLIN"};
    std::string found;
    for (const char *w : words)
        if (got.find(w) != std::string::npos)
            found += std::string(found.empty() ? "" : " ") + w;
    return found;
}

std::string Read(const std::vector<double> &audio, int mode, double speed, double clicked, int squelch)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, clicked, speed, 170.0, 1);
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize)
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
    const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

// The wanted BPSK31 station at -5 dB sending kWantedText from 1 s, and one
// BPSK31 station `offset` Hz from it, `levelDb` stronger, on the air from
// before the over to after it.
std::vector<double> BesideOne(double offset, double levelDb, unsigned seed)
{
    kalvitest::BusyBandCase c;
    kalvitest::BandStation b;
    b.offset = offset;
    b.levelDb = levelDb;
    b.start = 0.3;
    b.seconds = 50.0;
    b.text = kalvitest::kBandTexts[seed % 4];
    c.others.push_back(b);
    return kalvitest::BusyBand(c, seed);
}

// The wanted BPSK31 station at -4 dB sending kWantedText from 1 s, and a
// BPSK31 station `offset` Hz from it, `levelDb` stronger, coming on `from`
// seconds into the recording (in the middle of the over) and on the air
// until `until` (0: until the recording ends, a second after the over);
// both QPSK31 when `qpsk`.
std::vector<double> WithNewcomer(double offset, double levelDb, double from, double until, unsigned seed,
                                 bool qpsk = false)
{
    kalvitest::SignalShape w;
    w.carrier = kalvitest::kNeighbourWanted;
    w.leadSeconds = 1.0;
    w.tailSeconds = 1.0;
    std::vector<double> audio = qpsk ? kalvitest::QpskSignal(kalvitest::kWantedText, false, w)
                                     : kalvitest::BpskSignal(kalvitest::kWantedText, w);
    const double power = kalvitest::OverPower(audio, w);
    kalvitest::SignalShape n;
    n.carrier = w.carrier + offset;
    n.amplitude = w.amplitude * std::pow(10.0, levelDb / 20.0);
    n.leadSeconds = from;
    n.tailSeconds = 0.0;
    n.startPhase = 0.7 * seed;
    std::string text;
    std::vector<double> other;
    while (other.size() < audio.size()) {
        text += kalvitest::kBandTexts[seed % 4];
        other = qpsk ? kalvitest::QpskSignal(text, false, n) : kalvitest::BpskSignal(text, n);
    }
    const size_t end = until > 0.0 ? static_cast<size_t>(until * kalvitest::kRate) : audio.size();
    for (size_t i = 0; i < std::min(end, audio.size()); i++)
        audio[i] += other[i];
    kalvitest::AddNoise(audio, power, -4.0, seed);
    return audio;
}

struct Pool {
    double errors = 0.0;
    int reads = 0;
    std::string neighbour; // reads that printed another station's words
    void Add(const std::string &sent, const std::string &got, const std::string &name)
    {
        errors += kalvitest::AlignedCer(sent, got);
        reads++;
        const std::string words = NeighbourWords(got);
        if (!words.empty() || kalvitest::BandTextPrinted(got))
            neighbour += name + ": " + words + " [" + got + "]\n";
    }
    double Cer() const { return reads ? errors / reads : 0.0; }
};

} // namespace

TEST(RxClickRule, ClicksOffBesideAStrongerStationReadAsTheClickOnTheStation)
{
    // Beside a station 10 dB stronger 50 Hz away, clicks 10-20 Hz off lost
    // the over (74-81 % pooled), toward the strong station and away from it
    // alike, where the click on the station read it whole: the window's
    // strongest signal was the other station, beyond the pull, and nothing
    // was sought nearer the click; clicked away from it, its near side at
    // the window's edge made one hump with the clicked station's.
    const double offsets[] = {50.0, -50.0};
    for (double offset : offsets) {
        Pool on, off;
        for (unsigned seed = 7311; seed < 7314; seed++) {
            const std::vector<double> audio = BesideOne(offset, 10.0, seed);
            const std::string name = "seed " + std::to_string(seed);
            on.Add(kalvitest::kWantedText, Read(audio, 3, 0.0, kalvitest::kNeighbourWanted, 0), name);
            for (double click : {-20.0, -15.0, 10.0, 15.0}) {
                for (int sq : kSquelches)
                    off.Add(kalvitest::kWantedText,
                            Read(audio, 3, 0.0, kalvitest::kNeighbourWanted + click, sq),
                            name + " click " + std::to_string(static_cast<int>(click)) + " squelch " +
                                std::to_string(sq));
            }
        }
        EXPECT_LE(off.Cer(), on.Cer() + 0.03) << offset;
        EXPECT_EQ(off.neighbour, "") << offset;
    }
}

TEST(RxClickRule, RttyClickedTowardAStrongPskStationReadsAsClickedAway)
{
    // Clicked 20 Hz toward a BPSK31 station 6 dB stronger 150 Hz above the
    // pair's middle, RTTY lost 28-42 % of the over: garbled 20 Hz off, its
    // characters never framed well enough for the tone AFC to act, and the
    // station leaning on the upper tone filter kept the two tones from
    // agreeing on a move. Clicked 20 Hz away from it, it read whole. Now its
    // tone pair is found in the spectrum; the first call goes by while three
    // blocks confirm the pair.
    Pool toward, away;
    for (unsigned seed = 7321; seed < 7324; seed++)
        for (double off : {-20.0, 20.0}) {
            kalvitest::RttyBusyCase c;
            c.otherMode = 3;
            c.offset = 150.0;
            c.levelDb = 6.0;
            c.snrDb = 0.0;
            c.wantedOff = off;
            const std::vector<double> audio = kalvitest::RttyWithNeighbour(c, seed);
            for (int sq : kSquelches) {
                const std::string got = kalvitest::ReadRecording(audio, 6, kalvitest::kRttyWanted, sq, 1);
                (off < 0 ? toward : away)
                    .Add(kalvitest::kRttyWantedText, got,
                         "seed " + std::to_string(seed) + " squelch " + std::to_string(sq));
            }
        }
    EXPECT_LE(toward.Cer(), away.Cer() + 0.05);
    EXPECT_EQ(toward.neighbour + away.neighbour, "");
}

TEST(RxClickRule, MfskClickedBelowItsTonesBesideABpskStationIsRead)
{
    // MFSK16 clicked 10 Hz below its lowest tone with a BPSK31 station 40
    // Hz below the tones: the station's idle line 14 Hz from the click lies
    // where the set's idle is sought, and must not be taken for it.
    Pool pool;
    for (double snr : {99.0, -3.0})
        for (unsigned seed = 7331; seed < 7334; seed++) {
            kalvitest::MfskBusyCase c;
            c.wantedOff = 10.0;
            c.snrDb = snr;
            c.others.push_back({true, -40.0, 0.0, kalvitest::kBandTexts[seed % 4]});
            const std::vector<double> audio = kalvitest::MfskBusyBand(c, seed);
            for (int sq : kSquelches)
                pool.Add(kalvitest::kWantedText, Read(audio, 8, 0.0, kalvitest::kMfskWanted, sq),
                         "snr " + std::to_string(static_cast<int>(snr)) + " seed " + std::to_string(seed) +
                             " squelch " + std::to_string(sq));
        }
    EXPECT_LE(pool.Cer(), 0.05);
    EXPECT_EQ(pool.neighbour, "");
}

TEST(RxClickRule, AClickTowardACloseNeighbourPrintsNoneOfItsWords)
{
    // Clicked 10 Hz toward a BPSK31 station 30 Hz from the wanted one (13 Hz
    // toward one 33 Hz away), on the air before the wanted over starts: the
    // capture took the station while the band near the click showed only
    // it, held it, and printed its text, equal, 6 and 10 dB stronger alike.
    // The wanted station is the signal nearest the click: read as the click
    // on it reads.
    struct Recording {
        double offset, level, click;
        unsigned seed;
    };
    std::vector<Recording> cases;
    for (double level : {0.0, 6.0, 10.0})
        for (double offset : {30.0, -30.0})
            for (unsigned seed : {7341u, 7342u})
                cases.push_back({offset, level, 10.0, seed});
    for (double offset : {33.0, -33.0})
        for (unsigned seed : {7341u, 7344u})
            cases.push_back({offset, 9.0, 13.0, seed});
    Pool on, off;
    for (const Recording &r : cases) {
        const std::vector<double> audio = BesideOne(r.offset, r.level, r.seed);
        const std::string name = "level " + std::to_string(static_cast<int>(r.level)) + " offset " +
                                 std::to_string(static_cast<int>(r.offset)) + " seed " +
                                 std::to_string(r.seed);
        const double click = kalvitest::kNeighbourWanted + (r.offset > 0 ? r.click : -r.click);
        for (int sq : kSquelches) {
            on.Add(kalvitest::kWantedText, Read(audio, 3, 0.0, kalvitest::kNeighbourWanted, sq), name);
            off.Add(kalvitest::kWantedText, Read(audio, 3, 0.0, click, sq),
                    name + " squelch " + std::to_string(sq));
        }
    }
    EXPECT_EQ(off.neighbour, "");
    EXPECT_LE(off.Cer(), on.Cer() + 0.03);
}

TEST(RxClickRule, QpskClickedTowardABpskStationReadsTheClickedOver)
{
    // A QPSK31 station clicked 5-10 Hz toward a BPSK31 station 4 dB stronger
    // 33 Hz above it, on the air before the over: alone, the BPSK station
    // was the signal nearest the click and took the carrier; its idle reads
    // as QPSK's, its data as no code, and the carrier stayed on it (or went
    // half way, between the two) while the clicked over went by: 82 %
    // pooled, where the click on the station reads 9 %. Its decoder reading
    // no code there, the capture seeks the signal beside it nearer the
    // click and takes that. The over's first words still go while the
    // decoder shows that what it reads is no QPSK.
    Pool on, off;
    for (unsigned seed = 7401; seed < 7404; seed++) {
        kalvitest::BusyBandCase c;
        c.qpsk = true;
        kalvitest::BandStation b;
        b.offset = 33.0;
        b.levelDb = 4.0;
        b.start = 0.3;
        b.seconds = 50.0;
        b.text = kalvitest::kBandTexts[seed % 4];
        c.others.push_back(b);
        const std::vector<double> audio = kalvitest::BusyBand(c, seed);
        const std::string name = "seed " + std::to_string(seed);
        on.Add(kalvitest::kWantedText, Read(audio, 10, 31.25, c.clicked, 0), name);
        for (double click : {5.0, 10.0})
            for (int sq : kSquelches)
                off.Add(kalvitest::kWantedText, Read(audio, 10, 31.25, c.clicked + click, sq),
                        name + " click " + std::to_string(static_cast<int>(click)) + " squelch " +
                            std::to_string(sq));
    }
    EXPECT_LE(off.Cer(), on.Cer() + 0.3) << on.Cer() << " " << off.Cer();
    EXPECT_EQ(off.neighbour, "");
}

// Reads of recordings with a station coming on in the middle of the over
// (4, 6 or 8 s in, on the air until the recording ends), clicked on the
// wanted station and 10 Hz off towards the other, squelch open and shut;
// `nearest`: the closest the carrier came to the other station.
Pool ReadNewcomers(bool qpsk, std::initializer_list<double> offsets, double &nearest, unsigned first = 7401,
                   unsigned seeds = 3, std::initializer_list<double> levels = {9.0, 12.0})
{
    Pool pool;
    nearest = 1e9;
    for (unsigned seed = first; seed < first + seeds; seed++)
        for (double offset : offsets)
            for (double level : levels) {
                const double from = 4.0 + 2.0 * (seed % 3);
                const std::vector<double> audio = WithNewcomer(offset, level, from, 0.0, seed, qpsk);
                for (double click : {0.0, std::copysign(10.0, offset)})
                    for (int sq : kSquelches) {
                        CRxStandalone rx;
                        rx.m_Rx.m_SQLevel = sq;
                        rx.Open(qpsk ? 10 : 3, kalvitest::kNeighbourWanted + click, qpsk ? 31.25 : 0.0, 170.0,
                                1);
                        for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                            rx.Feed(audio.data() + at,
                                    std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                            nearest = std::min(nearest, std::fabs(rx.m_Rx.m_pDem->m_Carrier -
                                                                  kalvitest::kNeighbourWanted - offset));
                        }
                        const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
                        rx.Feed(flush.data(), flush.size());
                        pool.Add(kalvitest::kWantedText, rx.TakeText(),
                                 "seed " + std::to_string(seed) + " station " +
                                     std::to_string(static_cast<int>(offset)) + " Hz +" +
                                     std::to_string(static_cast<int>(level)) + " dB, click " +
                                     std::to_string(static_cast<int>(click)) + " squelch " +
                                     std::to_string(sq));
                    }
            }
    return pool;
}

TEST(RxClickRule, AQpskClickOnAStationComingOnBesideAnotherPrintsNoneOfItsWords)
{
    // A QPSK31 station clicked on before its over, a QPSK31 station 27 Hz
    // away (at the edge of the pull) already on the air: its idle, the only
    // signal near the click, took the carrier, and once its over was held
    // the clicked over went by while the window printed the other's text
    // from start to end, equal or 12 dB stronger. The carrier taken off
    // the click is tentative, as in BPSK31: the clicked station coming on
    // nearer the click beside it takes it, and what was read is dropped.
    // (The other station's over ends before the clicked one's: what the
    // carrier does after the over is not in question here.)
    Pool pool;
    for (double offset : {27.0, -27.0})
        for (double level : {0.0, 6.0, 12.0})
            for (unsigned seed = 7411; seed < 7414; seed++) {
                kalvitest::BusyBandCase c;
                c.qpsk = true;
                c.snrDb = 4.0;
                kalvitest::BandStation b;
                b.offset = offset;
                b.levelDb = level;
                b.start = 0.1 * (seed % 4);
                b.seconds = 30.0;
                b.qpsk = true;
                b.text = kalvitest::kBandTexts[seed % 4];
                c.others.push_back(b);
                const std::vector<double> audio = kalvitest::BusyBand(c, seed);
                for (int sq : kSquelches)
                    pool.Add(kalvitest::kWantedText, Read(audio, 10, 31.25, c.clicked, sq),
                             "offset " + std::to_string(static_cast<int>(offset)) + " level " +
                                 std::to_string(static_cast<int>(level)) + " seed " + std::to_string(seed) +
                                 " squelch " + std::to_string(sq));
            }
    EXPECT_EQ(pool.neighbour, "");
}

TEST(RxClickRule, AStationComingOnMidOverNeverTakesTheHeldCarrier)
{
    // A BPSK31 station 9-12 dB stronger 28-32 Hz from the clicked one came
    // on in the middle of its over: it took the loop's lock, the capture
    // read it as the one signal in the window and moved the carrier onto
    // it (or half way, where the loop pulled it in), and its text was
    // printed as the clicked station's, clicked on the station and 10 Hz
    // off towards it alike. No receiver reads through it; what it must not
    // do is print it. Pooled over recordings with the station coming on 4,
    // 6 or 8 s in, on the air until the recording ends.
    double nearest = 0.0;
    const Pool pool = ReadNewcomers(false, {28.0, -28.0, 32.0}, nearest);
    EXPECT_EQ(pool.neighbour, "");
    EXPECT_GT(nearest, 10.0);
}

TEST(RxClickRule, AQpskStationComingOnMidOverNeverTakesTheHeldCarrier)
{
    // QPSK31 likewise beside a QPSK31 station 9-12 dB stronger 28-32 Hz
    // away coming on in the middle of the over: the capture moved the
    // carrier onto it once the decoder no longer read the clicked one
    // clearly, or the band-centre step took it towards the other's power,
    // and the other's text was printed.
    double nearest = 0.0;
    const Pool pool = ReadNewcomers(true, {-28.0, 32.0}, nearest);
    EXPECT_EQ(pool.neighbour, "");
    EXPECT_GT(nearest, 10.0);
}

TEST(RxClickRule, AfterAStationThatCameOnMidOverTheOverReadsOn)
{
    // The same station on the air for eight seconds of the over: once it
    // went off, the carrier it had taken stayed where it was, and the rest
    // of the over was lost (76-78 %). Held on the clicked station, what it
    // sends from a second after the other went off reads as the over alone
    // reads it. Pooled over three recordings, clicked on the station and 10
    // Hz off towards the other.
    double with = 0.0, alone = 0.0;
    int reads = 0;
    for (unsigned seed = 7401; seed < 7404; seed++)
        for (double offset : {28.0, -28.0}) {
            const double from = 4.0 + 2.0 * (seed % 3);
            const std::string tail = kalvitest::WantedTextAfter(from + 9.0);
            const std::vector<double> audio = WithNewcomer(offset, 12.0, from, from + 8.0, seed);
            const std::vector<double> quiet = WithNewcomer(offset, 12.0, from, from, seed);
            for (double click : {0.0, std::copysign(10.0, offset)}) {
                const double f = kalvitest::kNeighbourWanted + click;
                with += kalvitest::AlignedCer(tail, Read(audio, 3, 0.0, f, 0));
                alone += kalvitest::AlignedCer(tail, Read(quiet, 3, 0.0, f, 0));
                reads++;
            }
        }
    EXPECT_LE(with / reads, alone / reads + 0.02);
}

TEST(RxClickRule, AnOverAfterTheHeldOneEndedIsTakenAsBefore)
{
    // Holding an over must not keep the carrier off the next one: a station
    // 12-22 Hz from where the over was, coming on three seconds after it
    // ended, as strong or 10 dB stronger, is the signal the click names
    // now, and its over is read whole.
    Pool pool;
    for (unsigned seed = 7501; seed < 7503; seed++)
        for (double offset : {-22.0, 12.0})
            for (double level : {0.0, 10.0}) {
                kalvitest::SignalShape w;
                w.carrier = kalvitest::kNeighbourWanted;
                w.leadSeconds = 1.0;
                w.tailSeconds = 0.0;
                std::vector<double> audio = kalvitest::BpskSignal("cq cq de ea4xyz ea4xyz pse k\n", w);
                const double power = kalvitest::OverPower(audio, w);
                kalvitest::SignalShape b = w;
                b.carrier += offset;
                b.amplitude *= std::pow(10.0, level / 20.0);
                b.leadSeconds = static_cast<double>(audio.size()) / kalvitest::kRate + 3.0;
                b.tailSeconds = 1.0;
                b.startPhase = seed;
                kalvitest::MixIn(audio, kalvitest::BpskSignal(kalvitest::kNeighbourText, b));
                kalvitest::AddNoise(audio, power, -4.0, seed);
                const std::string got = Read(audio, 3, 0.0, kalvitest::kNeighbourWanted, 0);
                pool.Add(kalvitest::kNeighbourText, got, "");
            }
    EXPECT_LE(pool.Cer(), 0.01);
}

TEST(RxClickRule, AQpskStationComingOnInsideTheOversWidthIsNeverRead)
{
    // A QPSK31 station 6-9 dB stronger 25 Hz away, inside the over's own
    // width, coming on in the middle of it: no receiver reads the over
    // through it, and the decoder's reading went bad; its own tracking,
    // its quarter and eighth turns and the band-centre step then took the
    // carrier towards the other station a step at a time, none of them
    // beyond the over's idle line, until the other's text was printed.
    // Nothing may bring it within the decoder's own pull of the other.
    double nearest = 0.0;
    const Pool pool = ReadNewcomers(true, {25.0, -25.0}, nearest, 8101, 4, {6.0, 9.0});
    EXPECT_EQ(pool.neighbour, "");
    EXPECT_GT(nearest, 31.25 / 8.0);
}
