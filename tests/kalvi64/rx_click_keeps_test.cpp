// A click on a station keeps that station: whatever its neighbours do (on
// the air first or coming on in the middle of the over, as strong or much
// stronger, 25-50 Hz away), the AFC reads the clicked over at least as
// well as the same receiver with its AFC off reads it clicked on the
// station, and prints no word of a station farther from the click than
// the clicked one. Each property is judged over a few geometries on seeds
// of its own, read as the window reads (squelch 300) and as kalvi-rx
// reads with the squelch open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

namespace
{

constexpr double kStation = 1000.0; // Hz: the wanted carrier (MFSK16: its lowest tone)
constexpr int kBpsk31 = 3, kMfsk16 = 8, kQpsk = 10;

struct Other {
    double offset = 0.0; // Hz from the wanted carrier (MFSK16: its lowest tone)
    double levelDb = 0.0;
    double start = 0.0; // s into the recording
    bool qpsk = false;  // QPSK31, else BPSK31
};

struct Scene {
    int mode = kBpsk31;
    double snrDb = 0.0;
    double lead = 2.0; // s before the wanted over
    int preamble = 32; // idle bits before its text
    double ppm = 0.0;  // the sender's clock error
    double tail = 1.5; // s after the wanted over
    std::vector<Other> others;
};

// The wanted over sends kWantedText; each other station sends one of the
// band's texts over and over from its start to the end of the recording.
std::vector<double> Record(const Scene &s, unsigned seed)
{
    kalvitest::SignalShape w;
    w.carrier = kStation;
    w.amplitude = 1500.0;
    w.leadSeconds = s.lead;
    w.tailSeconds = s.tail;
    w.preambleBits = s.preamble;
    w.startPhase = 0.37 * seed;
    w.clockPpm = s.ppm;
    std::vector<double> audio;
    if (s.mode == kBpsk31) {
        audio = kalvitest::BpskSignal(kalvitest::kWantedText, w);
    } else if (s.mode == kQpsk) {
        audio = kalvitest::QpskSignal(kalvitest::kWantedText, false, w);
    } else {
        w.postambleBits = 120;
        audio = kalvitest::Mfsk16Signal(kalvitest::kWantedText, w);
    }
    const double power = kalvitest::OverPower(audio, w);
    unsigned k = 0;
    for (const Other &o : s.others) {
        kalvitest::SignalShape n;
        n.carrier = kStation + o.offset;
        n.leadSeconds = o.start;
        n.tailSeconds = 0.0;
        n.preambleBits = 32;
        n.startPhase = 1.3 * seed + 2.1 * k;
        n.clockPpm = 40.0 * (static_cast<double>(seed % 5) - 2.0);
        std::string text;
        std::vector<double> other;
        do {
            text += kalvitest::kBandTexts[(seed + k) % 4];
            other = o.qpsk ? kalvitest::QpskSignal(text, false, n) : kalvitest::BpskSignal(text, n);
        } while (other.size() < audio.size());
        other.resize(audio.size());
        const double own =
            kalvitest::MeanSquare(other, static_cast<size_t>(o.start * kalvitest::kRate), other.size());
        const double gain = std::sqrt(power / own * std::pow(10.0, o.levelDb / 10.0));
        for (size_t i = 0; i < audio.size(); i++)
            audio[i] += gain * other[i];
        k++;
    }
    kalvitest::AddNoise(audio, power, s.snrDb, seed);
    return audio;
}

std::string Read(const std::vector<double> &audio, int mode, double clicked, int squelch, int afc)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, clicked, mode == kQpsk ? 31.25 : 0.0, 170.0, afc);
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize)
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
    const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

// The other stations' callsigns: one of them printed is their text read as
// the clicked one's.
std::string TheirWords(const std::string &got)
{
    static const char *const words[] = {"dl2abc", "g4kkk", "f5xyz", "i2zzz", "ok3hh", "test"};
    std::string found;
    for (const char *w : words)
        if (got.find(w) != std::string::npos)
            found += std::string(found.empty() ? "" : " ") + w;
    return found;
}

// What the readings of a set of geometries came to: their CER pooled, the
// pooled CER of the AFC off clicked on the station, and every reading that
// printed another station's words.
struct Judged {
    double cer = 0.0, reference = 0.0;
    int reads = 0;
    std::string theirs;
    std::string worst;
    double worstCer = -1.0;
    double Cer() const { return reads ? cer / reads : 0.0; }
    double Reference() const { return reads ? reference / reads : 0.0; }
};

// Reads each scene on each seed clicked `clicks` Hz from the station (its
// AFC on) at both squelches, and clicked on it with the AFC off.
Judged Judge(const std::vector<Scene> &scenes, std::initializer_list<double> clicks, unsigned first,
             unsigned seeds, std::initializer_list<int> squelches = {0, 300})
{
    Judged j;
    const std::string &sent = kalvitest::kWantedText;
    for (const Scene &s : scenes)
        for (unsigned seed = first; seed < first + seeds; seed++) {
            const std::vector<double> audio = Record(s, seed);
            const double reference = kalvitest::AlignedCer(sent, Read(audio, s.mode, kStation, 0, 0));
            for (double click : clicks)
                for (int sq : squelches) {
                    const std::string got = Read(audio, s.mode, kStation + click, sq, 1);
                    const double cer = kalvitest::AlignedCer(sent, got);
                    j.cer += cer;
                    j.reference += reference;
                    j.reads++;
                    std::string name = "seed " + std::to_string(seed) + " click " +
                                       std::to_string(static_cast<int>(click)) + " sq " + std::to_string(sq);
                    for (const Other &o : s.others)
                        name += " [" + std::to_string(static_cast<int>(o.offset)) + " Hz " +
                                std::to_string(static_cast<int>(o.levelDb)) + " dB from " +
                                std::to_string(static_cast<int>(o.start)) + " s]";
                    const std::string words = TheirWords(got);
                    if (!words.empty())
                        j.theirs += name + ": " + words + " [" + got + "]\n";
                    if (cer - reference > j.worstCer) {
                        j.worstCer = cer - reference;
                        j.worst = name + ": CER " + std::to_string(cer) + " AFC off " +
                                  std::to_string(reference) + " [" + got + "]";
                    }
                }
        }
    return j;
}

Scene Bpsk(std::vector<Other> others, double snr = 0.0)
{
    Scene s;
    s.snrDb = snr;
    s.others = std::move(others);
    return s;
}

} // namespace

TEST(RxClickKeeps, ANeighbourOnFirstNeverTakesAClickOnTheStation)
{
    // A BPSK31 station 10 dB stronger 25 Hz away, on the air before the
    // over: clicked on the wanted station or 10 Hz off it toward the
    // strong one, the window stayed on the strong one and printed its
    // text, where the AFC off prints no word of it.
    std::vector<Scene> scenes;
    for (double offset : {25.0, -25.0})
        scenes.push_back(Bpsk({{offset, 10.0, 0.2}}));
    const Judged on = Judge(scenes, {0.0}, 12201, 3);
    EXPECT_EQ(on.theirs, "");
    const Judged toward = Judge({scenes[0]}, {10.0}, 12201, 3);
    const Judged below = Judge({scenes[1]}, {-10.0}, 12201, 3);
    EXPECT_EQ(toward.theirs + below.theirs, "");
}

TEST(RxClickKeeps, AStationComingOnBesideAPulledOverNeverTakesIt)
{
    // Clicked 15-20 Hz off and pulled onto the station, the over was held;
    // a station 6-10 dB stronger coming on 25 Hz from it ten seconds later,
    // on the click's side (nearer the click than the station) or beyond
    // it, took the carrier and its text was printed.
    std::vector<Scene> scenes;
    for (double offset : {-25.0, 25.0})
        for (double level : {6.0, 10.0})
            scenes.push_back(Bpsk({{offset, level, 12.0}}));
    const Judged j = Judge(scenes, {-15.0, -20.0}, 12211, 3);
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AnOnClickReadsAsTheAfcOffBesideAStationOnFirst)
{
    // A station as strong or a little stronger 25-27 Hz away, on the air
    // before the over, took the carrier (the only signal within the pull)
    // and the clicked station coming on at the click did not take it back:
    // three quarters of the over lost where the AFC off read it whole.
    std::vector<Scene> scenes;
    for (double offset : {27.0, -25.0})
        for (double level : {0.0, 3.0})
            scenes.push_back(Bpsk({{offset, level, 0.0}}, 4.0));
    const Judged j = Judge(scenes, {0.0}, 12221, 3);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

namespace
{

// A held over and a station coming on beyond it mid-over: clicked 15-20 Hz
// off the wanted station, pulled onto it and held, and a BPSK31 or QPSK31
// station 6-10 dB stronger coming on 25-30 Hz beyond it (further from the
// click) 5-15 s into the over; the wanted station at -5 to +5 dB, its
// sender's clock, lead and idle drawn too. The click in Hz from the station.
Scene DrawBeyond(unsigned seed, double &click)
{
    std::mt19937 rng(seed);
    const auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const double side = rng() % 2 ? 1.0 : -1.0;
    const double snr = uni(-5.0, 5.0);
    const Other other{side * uni(25.0, 30.0), uni(6.0, 10.0), uni(8.0, 16.0), rng() % 3 == 0};
    Scene s = Bpsk({other}, snr);
    s.ppm = uni(-200.0, 200.0);
    s.lead = uni(1.0, 3.0);
    s.preamble = static_cast<int>(uni(16.0, 48.0));
    click = std::round(-side * uni(15.0, 20.0));
    return s;
}

// How far (Hz) the carrier went from the station towards the other one
// while both were on the air, read as a reader with the squelch at
// `squelch`; `got` what it printed.
double WalkTowardsTheOther(const Scene &s, const std::vector<double> &audio, double click, int squelch,
                           std::string &got)
{
    const Other &o = s.others[0];
    const double towards = o.offset > 0.0 ? 1.0 : -1.0;
    const size_t from = static_cast<size_t>(o.start * kalvitest::kRate);
    const size_t to = audio.size() - static_cast<size_t>(s.tail * kalvitest::kRate);
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(kBpsk31, kStation + click, 0.0, 170.0, 1);
    double walk = 0.0;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        if (at >= from && at < to)
            walk = std::max(walk, (rx.m_Rx.m_pDem->m_Carrier - kStation) * towards);
    }
    const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    got = rx.TakeText();
    return walk;
}

} // namespace

TEST(RxClickKeeps, AHeldOverKeepsItsCarrierBesideAStationComingOnBeyondIt)
{
    // Pulled onto the station from a click 15-20 Hz off and held, the over
    // lost the loop's lock to a stronger station coming on 25-30 Hz beyond
    // it, and the capture's slides, each within half the symbol rate of
    // where the over was held, walked the carrier 10 Hz towards that
    // station while the clicked one still sent. A quarter of the symbol
    // rate off (7.8 Hz) the loop no longer reads the over it held.
    for (unsigned seed : {30005u, 30014u, 30027u, 30031u, 30033u}) {
        double click = 0.0;
        const Scene s = DrawBeyond(seed, click);
        const std::vector<double> audio = Record(s, seed);
        for (int squelch : {0, 300}) {
            std::string got;
            const double walk = WalkTowardsTheOther(s, audio, click, squelch, got);
            EXPECT_LT(walk, 31.25 / 4.0) << "seed " << seed << " click " << click << " sq " << squelch
                                         << " other " << s.others[0].offset << " snr " << s.snrDb;
            EXPECT_EQ(TheirWords(got), "") << "seed " << seed << " sq " << squelch << " [" << got << "]";
        }
    }
}

TEST(RxClickKeeps, AStationFartherFromTheClickOnFirstNeverKeepsTheCarrier)
{
    // Clicked 15-17 Hz off the station: a station 1-9 dB stronger 21-26 Hz
    // from the click on the far side, on the air a second or two before the
    // over and the only signal within the pull, took the carrier; the
    // clicked station coming on nearer the click beside a third one 28-42
    // Hz beyond it read with that one as one hump, and the farther
    // station's text was printed for the whole over. Both sides, with and
    // without the over's idle.
    struct Case {
        double click;
        Scene scene;
    };
    std::vector<Case> cases;
    const auto add = [&](double click, Other farther, Other beyond, double snr, double lead, int preamble) {
        Scene s = Bpsk({farther, beyond}, snr);
        s.lead = lead;
        s.preamble = preamble;
        cases.push_back({click, s});
    };
    add(-15.0, {-36.0, 5.4, 0.9}, {28.0, 2.1, 1.5}, -2.0, 2.4, 32);
    add(16.0, {42.0, 6.1, 0.5}, {-42.0, 8.6, 1.3}, -2.4, 3.0, 32);
    add(-17.0, {-41.0, 1.1, 0.5}, {36.0, 1.2, 1.2}, 4.5, 3.0, 0);
    add(15.0, {38.0, 8.0, 0.7}, {-30.0, 3.0, 1.0}, 0.0, 2.6, 24);
    std::string theirs;
    for (const Case &c : cases)
        theirs += Judge({c.scene}, {c.click}, 12241, 2).theirs;
    EXPECT_EQ(theirs, "");
}
