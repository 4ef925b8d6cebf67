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

#include "core/capture_click.h"
#include "core/rx_standalone.h"
#include "engine_harness.h"
#include "kalvi64.h"
#include "kalvi_test_support.h"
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
    double dial = 0.0; // Hz the wanted carrier lies from where it is clicked (kStation)
    std::vector<Other> others;
};

// The wanted over sends kWantedText; each other station sends one of the
// band's texts over and over from its start to the end of the recording.
std::vector<double> Record(const Scene &s, unsigned seed)
{
    kalvitest::SignalShape w;
    w.carrier = kStation + s.dial;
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
        n.carrier = kStation + s.dial + o.offset;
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
    // Another set's readings pooled with these.
    void Pool(const Judged &j)
    {
        cer += j.cer;
        reference += j.reference;
        reads += j.reads;
        theirs += j.theirs;
        if (j.worstCer > worstCer) {
            worstCer = j.worstCer;
            worst = j.worst;
        }
    }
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

// What the library's main channel prints from the recording, clicked at
// `clicked` Hz with its AFC on and its squelch at the default: as kalvi-rx
// drives it (the AFC set before the engine starts) or as the window does
// (the carrier set, the engine started, then the AFC set).
std::string LibraryReads(const std::vector<double> &audio, int mode, double clicked, bool asWindow)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    const std::string file = dir.file("aire.wav");
    kalvitest::WriteWav11025(file, audio);
    kalvitest::EngineHost rx;
    Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
    Kalvi64_SetMode(rx.p, 0, static_cast<int16_t>(mode));
    Kalvi64_SetRxCarrier(rx.p, 0, static_cast<int16_t>(std::lround(clicked)));
    if (!asWindow)
        Kalvi64_SetAFC(rx.p, 0, 1);
    Kalvi64_SetActive(rx.p, 1);
    if (asWindow)
        Kalvi64_SetAFC(rx.p, 0, 1);
    const size_t blocks = (audio.size() + 4 * static_cast<size_t>(kalvitest::kRate)) / 2048 + 1;
    for (size_t i = 0; i < blocks; i++)
        rx.Dispatch();
    return rx.rxText[0];
}

Scene Mfsk(std::vector<Other> others, double snr)
{
    Scene s;
    s.mode = kMfsk16;
    s.snrDb = snr;
    s.others = std::move(others);
    return s;
}

Scene Bpsk(std::vector<Other> others, double snr = 0.0)
{
    Scene s;
    s.snrDb = snr;
    s.others = std::move(others);
    return s;
}

Scene Qpsk31(std::vector<Other> others, double snr)
{
    Scene s = Bpsk(std::move(others), snr);
    s.mode = kQpsk;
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

TEST(RxClickKeeps, AnMfsk16ClickKeepsItsTonesBesideAPskStation)
{
    // A PSK station 6 dB stronger among the tones or just beside the set
    // (26-33 Hz below the lowest tone, 27-50 Hz above the highest): before
    // the over the frequency control moved the carrier a few hertz on the
    // other station's lines, or took the centre of its text for the idle
    // that leads the over, and the decoder then read the over a tone or
    // two off; once it read, its own measurement walked the carrier off
    // towards the station among the tones. The AFC off read each whole.
    constexpr double kHighest = 15 * 15.625;
    std::vector<Scene> scenes;
    for (const Other &o : std::initializer_list<Other>{{86.0, 6.0, 0.5},
                                                       {-28.0, 6.0, 0.5},
                                                       {-31.0, 6.0, 0.2, true},
                                                       {kHighest + 30.0, 6.0, 0.5},
                                                       {148.0, 8.0, 12.0}})
        scenes.push_back(Mfsk({o}, 2.0));
    const Judged j = Judge(scenes, {0.0}, 12301, 3);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_LE(j.worstCer, 0.05) << j.worst;
}

TEST(RxClickKeeps, TheLibraryReadsAnMfsk16OverAsTheWindow)
{
    // The window sets the AFC after it starts the engine, kalvi-rx before:
    // the window's MFSK16 capture began past its widest search, kalvi-rx's
    // at it, and a weak over beside a BPSK31 station 10 dB stronger 36-44
    // Hz below its lowest tone was lost through one road or the other (the
    // station's lines taken for the over's) where the AFC off read it
    // whole. Both roads start one capture, and each reads as the AFC off.
    struct Case {
        double offset, snr;
        unsigned seed;
    };
    for (const Case c : {Case{-36.0, -8.0, 12322}, Case{-36.0, -6.0, 12325}, Case{-40.0, -6.0, 12325},
                         Case{-44.0, -6.0, 12325}}) {
        const std::vector<double> audio = Record(Mfsk({{c.offset, 10.0, 0.5}}, c.snr), c.seed);
        const std::string &sent = kalvitest::kWantedText;
        const double off = kalvitest::AlignedCer(sent, Read(audio, kMfsk16, kStation, 300, 0));
        const std::string tool = LibraryReads(audio, kMfsk16, kStation, false);
        const std::string window = LibraryReads(audio, kMfsk16, kStation, true);
        const std::string name = std::to_string(static_cast<int>(c.offset)) + " Hz, " +
                                 std::to_string(static_cast<int>(c.snr)) + " dB, seed " +
                                 std::to_string(c.seed);
        EXPECT_EQ(tool, window) << name;
        EXPECT_LE(kalvitest::AlignedCer(sent, tool), off + 0.02) << name << " [" << tool << "]";
        EXPECT_LE(kalvitest::AlignedCer(sent, window), off + 0.02) << name << " [" << window << "]";
    }
}

TEST(RxClickKeeps, AnOnClickStaysOnTheStationItReadsBesideStationsOnFirst)
{
    // Clicked on the station, beside stations on the air first 30-43 Hz
    // away and a few decibels stronger: the spectrum read the station and
    // its neighbour as one hump and the capture took the carrier between
    // them, or the loop's averaged correction walked it off a hertz or
    // two, and the loop read neither (70-80 % lost where the AFC off read
    // the over).
    const std::vector<Scene> scenes = {
        Bpsk({{35.0, 6.0, 0.4}, {-43.0, 8.0, 0.9, true}}, -2.0),
        Bpsk({{30.0, 6.0, 0.2}}, 0.0),
    };
    const unsigned seeds[] = {12231, 12301};
    for (size_t i = 0; i < scenes.size(); i++) {
        const Judged j = Judge({scenes[i]}, {0.0}, seeds[i], 3);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "scene " << i << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AQpsk31ClickHalfItsRateAboveAStationBesideAnotherReadsIt)
{
    // An equal QPSK31 station 28-32 Hz below the wanted one, on the air
    // first; clicked 10-20 Hz above the wanted station, its nearest signal,
    // the carrier sat on its idle's upper line, half the symbol rate off:
    // the decoder read the idle and the text as code (each bit inverted),
    // the window read the two stations as one signal between them, and the
    // over went by as garbage or, the squelch shut, as nothing at all. The
    // idle's lower line lay under the other station's data, and the fine
    // spectrum showed only its upper one; the carrier went on to the one
    // signal the window made of the two, or stayed held on the upper line.
    std::vector<Scene> scenes;
    for (double offset : {-28.0, -30.0, -32.0})
        scenes.push_back(Qpsk31({{offset, 0.0, 0.2, true}}, 5.0));
    const Judged j = Judge(scenes, {10.0, 15.0, 20.0}, 50000, 3);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AnOffClickAwayFromANeighbourReadsAsTheClickOnTheStation)
{
    // Clicked 10-20 Hz off a station, on the side away from an equal
    // station 30 Hz beyond it, the capture read the two as one hump and
    // moved the carrier to its middle: three quarters of the over lost
    // where the click on the station read it whole. So beside a station
    // 10 dB stronger 50 Hz away, clicked 20 Hz off.
    std::vector<Scene> scenes;
    for (double start : {0.2, 8.0})
        for (double offset : {30.0, -30.0})
            scenes.push_back(Bpsk({{offset, 0.0, start}}, 4.0));
    for (double offset : {50.0, -50.0})
        scenes.push_back(Bpsk({{offset, 10.0, 0.2}}, 4.0));
    for (size_t i = 0; i < scenes.size(); i++) {
        const double away = scenes[i].others[0].offset > 0.0 ? -1.0 : 1.0;
        const Judged j = Judge({scenes[i]}, {10.0 * away, 15.0 * away, 20.0 * away}, 12231, 2);
        // The open squelch may print garbage for the block or two the
        // capture takes to tell the two apart, before the first word.
        EXPECT_LE(j.Cer(), j.Reference() + 0.03) << j.worst;
        EXPECT_EQ(j.theirs, "");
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

TEST(RxClickKeeps, AWeakStationBetweenTwoStrongOnesKeepsItsClick)
{
    // A weak station (-6 dB) between two 6-10 dB stronger ones 45 and 50
    // Hz away, clicked exactly on it: both neighbours on the air first, or
    // one of them coming on in the middle of the over, the stronger one on
    // either side. Their beats fill the loop's correction and the window
    // shows the weak one only as the dip between two humps: such a click
    // was seen to lose three quarters of the over where the AFC off read
    // it; the click reader keeps it now, and this keeps it so.
    const std::vector<Scene> scenes = {
        Bpsk({{45.0, 10.0, 0.3}, {-50.0, 10.0, 0.6}}, -6.0),
        Bpsk({{-45.0, 10.0, 0.3}, {50.0, 6.0, 0.6}}, -6.0),
        Bpsk({{50.0, 10.0, 0.3}, {-45.0, 8.0, 9.0}}, -6.0),
        Bpsk({{-50.0, 7.0, 0.3}, {45.0, 10.0, 11.0}}, -6.0),
    };
    for (size_t i = 0; i < scenes.size(); i++) {
        const Judged j = Judge({scenes[i]}, {0.0}, 12251, 3);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "scene " << i << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AStationComingOnAtTheClickKeepsTheCarrierBeforeItReads)
{
    // Clicked on a station (a fraction of a hertz off, as a click lands)
    // beside a station 6-9 dB stronger 37-43 Hz away on the air first: a
    // second into the over the block spectrum read its idle tilted 2-5 Hz
    // towards the neighbour, before the plain reader at the click had the
    // second and a half it reads over, and the capture slid the carrier
    // there; the over's first words were lost where the AFC off read them.
    // Every block from a second into the over on that nothing reads at the
    // click yet refuses a move 2.5 Hz towards the neighbour. Clicked 5-8 Hz
    // off the station (its nearest signal), the capture may still go onto
    // the station.
    struct Case {
        double offset, level, snr;
    };
    for (const Case c :
         {Case{-37.0, 9.0, -2.0}, Case{-43.0, 6.0, 3.0}, Case{40.0, 9.0, 3.0}, Case{43.0, 6.0, -2.0}})
        for (unsigned seed : {12291u, 12292u}) {
            Scene s = Bpsk({{c.offset, c.level, 0.3}}, c.snr);
            s.lead = 1.5;
            s.dial = c.offset > 0.0 ? 0.3 : -0.3;
            const double toward = c.offset > 0.0 ? 1.0 : -1.0;
            const std::vector<double> audio = Record(s, seed);
            for (double click : {0.0, -5.0 * toward, -8.0 * toward}) {
                CRxStandalone rx;
                rx.m_Rx.m_SQLevel = 300;
                rx.Open(kBpsk31, kStation + click, 0.0, 170.0, 1);
                const double station = kStation + s.dial;
                std::string wrong;
                for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                    rx.Feed(audio.data() + at,
                            std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                    const double t = static_cast<double>(at) / kalvitest::kRate;
                    if (t < s.lead + 1.0 || t >= s.lead + 5.0 || rx.m_Rx.m_pDem->m_AtClick.m_ReadAt != 0.0)
                        continue;
                    const bool off = click == 0.0 ? stg::ClickAllows(rx.m_Rx, station + 2.5 * toward)
                                                  : !stg::ClickAllows(rx.m_Rx, station);
                    if (off)
                        wrong += " " + std::to_string(t).substr(0, 4) + " s";
                }
                EXPECT_EQ(wrong, "") << "neighbour " << c.offset << " Hz " << c.level << " dB, station "
                                     << c.snr << " dB, seed " << seed << ", click " << click;
            }
        }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneBesideAPskStationReadsAsTheClickOnIt)
{
    // Clicked 10-18 Hz off the lowest tone, a PSK station on the air first
    // among the tones or just above the highest, 1-8 dB stronger: the idle
    // leading the over stood no clearer than that station's lines over the
    // rest of the set, or than its idle line beside the idle's place, and
    // was never taken for the idle: the whole over was read a tone off
    // where the click on the lowest tone read it whole.
    struct Case {
        Other other;
        double click;
    };
    const Case cases[] = {{{117.0, 2.0, 1.4}, -11.0},
                          {{195.0, 1.0, 1.5}, 13.0},
                          {{86.0, 7.0, 1.1}, -14.0},
                          {{270.0, 4.0, 0.4, true}, 18.0},
                          {{281.0, 8.0, 0.2}, -16.0}};
    for (const Case &c : cases) {
        const Judged j = Judge({Mfsk({c.other}, 0.0)}, {c.click}, 12401, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleBesideAPskStationOnFirst)
{
    // Clicked 12-19 Hz off the lowest tone, a PSK station on the air a
    // second or more before the over 31-38 Hz below it, or one 9 dB
    // stronger 30 Hz beyond the highest tone whose text began just before
    // the over's idle: the idle was taken for one of a PSK idle's two lines
    // (the centre of the first station's text, or its idle's near line,
    // stood 31 Hz from it), or it stood no clearer than the second
    // station's text, counted among the set's tones, and the over was read
    // a tone off (13-43 % lost, pooled) where the click on the lowest tone
    // read it whole.
    constexpr double kHighest = 15 * 15.625;
    struct Case {
        std::vector<Other> others;
        double click, snr, lead;
        int preamble; // idle bits before the over's text
    };
    const Case cases[] = {{{{-31.0, 2.0, 0.7, true}}, 19.0, -1.0, 2.2, 22},
                          {{{kHighest + 30.0, 9.5, 0.4}}, 15.0, 3.0, 1.6, 18},
                          {{{-38.0, 1.0, 0.8}}, -12.0, 4.0, 1.9, 24}};
    for (const Case &c : cases) {
        Scene s = Mfsk(c.others, c.snr);
        s.lead = c.lead;
        s.preamble = c.preamble;
        const Judged j = Judge({s}, {c.click}, 12431, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02)
            << "click " << c.click << ", idle " << c.preamble << " bits: " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleAsAPskStationBelowBeginsItsText)
{
    // Clicked 9-12 Hz below the lowest tone, toward two BPSK31 stations 28
    // and 31 Hz below it, as strong or a little stronger, the nearer on the
    // air just before the over: its text began while the over's idle
    // stood, its hump came up 31 Hz from the idle blocks after the idle
    // itself, and the idle was taken for one of a PSK idle's two lines. The
    // set stayed half a tone off and the whole over was read a tone off
    // (85 % lost) where the click on the lowest tone read it whole.
    Scene s = Mfsk({{-28.0, 0.7, 0.1}, {-31.0, 2.0, 0.9}}, 2.8);
    s.lead = 1.0;
    const Judged j = Judge({s}, {-9.0, -12.0}, 12461, 2);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleBesideAPskLineComingOnWithIt)
{
    // A BPSK31 station 41 Hz below the lowest tone, 3 dB stronger, coming
    // on 0.1-0.2 s before the over: its idle's near line lies 26 Hz from
    // the over's idle and came on with it, and the idle was taken for one
    // of a PSK idle's two lines. Clicked 8-15 Hz off on either side the
    // over was read a tone off (15-83 % lost) where the click on the
    // lowest tone read it whole.
    struct Case {
        double start, click;
    };
    const Case cases[] = {{1.3, -15.0}, {1.2, -12.0}, {1.3, 8.0}};
    for (const Case &c : cases) {
        Scene s = Mfsk({{-41.0, 3.0, c.start}}, 4.0);
        s.lead = 1.4;
        const Judged j = Judge({s}, {c.click}, 12471, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "click " << c.click << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleBesideAPskStationBelowItOnFirst)
{
    // Clicked 12-17 Hz above the lowest tone, away from a BPSK31 station
    // 29-31 Hz below it, 3-6 dB stronger, on the air a second before the
    // over: the station's text began as the over's idle came on, the
    // centre of its hump rose 31 Hz from the idle with it, and the idle was
    // taken for one of a PSK idle's two lines; the set stayed a tone off
    // and the over's first part was lost (23-42 %). And one beside a BPSK31
    // station 26 Hz below and a QPSK31 station 31 Hz below, on the air two
    // seconds before the over: their idles' upper lines, one blurred by
    // the other, were taken for the idle before the over, and held the
    // carrier off the over's own idle when it came, the whole over lost.
    struct Case {
        std::vector<Other> others;
        double click, snr, lead;
        int preamble; // idle bits before the over's text
    };
    const Case cases[] = {{{{-31.0, 3.0, 1.0}}, 17.0, 2.0, 2.0, 22},
                          {{{-31.0, 6.0, 1.0}}, 12.0, 2.0, 2.0, 16},
                          {{{-29.0, 6.0, 1.0}}, 17.0, 2.0, 2.0, 22},
                          {{{-29.0, 3.0, 0.9}}, 12.0, 2.0, 2.0, 16},
                          {{{-26.0, 4.4, 0.5}, {-31.0, 3.1, 0.9, true}}, 12.0, 4.6, 2.9, 32}};
    for (const Case &c : cases) {
        Scene s = Mfsk(c.others, c.snr);
        s.lead = c.lead;
        s.preamble = c.preamble;
        const Judged j = Judge({s}, {c.click}, 12491, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "click " << c.click << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleBesideAPskStationComingOnJustBefore)
{
    // Clicked 10-15 Hz above the lowest tone, a BPSK31 or QPSK31 station 8
    // dB stronger 46 Hz below it coming on at most 0.2 s before the over:
    // that station's upper idle line, 30 Hz from the over's idle and come
    // on with it, was taken for the idle's partner in a PSK idle, though
    // its own partner stood 31 Hz beyond it; the idle was never caught and
    // the over's first part was read a tone off.
    struct Case {
        double before; // s the station comes on before the over
        bool qpsk;
        double click;
    };
    const Case cases[] = {{0.2, true, 10.0}, {0.2, false, 10.0}, {0.0, true, 15.0}, {0.0, false, 15.0}};
    for (const Case &c : cases) {
        Scene s = Mfsk({{-46.0, 8.0, 1.2 - c.before, c.qpsk}}, 3.0);
        s.lead = 1.2;
        const Judged j = Judge({s}, {c.click}, 12501, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "click " << c.click << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneFindsTheIdleBesideAPskStationsTextAmongItsTones)
{
    // Clicked 8-10 Hz above the lowest tone, a BPSK31 station 6-8 dB
    // stronger between two of the set's tones 100-200 Hz up, on the air a
    // second before the over: its text began as the over's short idle came
    // on, and the hump of that text, stronger than the idle and not yet
    // stood long, passed for one of the set's own tones standing over it.
    // The idle was never caught and the whole over was read a tone off
    // (85-92 % lost) where the click on the lowest tone read it whole.
    struct Case {
        double offset, level, start, click;
        unsigned seed;
    };
    const Case cases[] = {{101.6, 6.0, 1.6, 10.0, 12511},
                          {195.3, 6.0, 1.6, 10.0, 12512},
                          {195.3, 8.0, 1.4, 8.0, 12512},
                          {195.3, 8.0, 1.6, 10.0, 12511}};
    for (const Case &c : cases) {
        Scene s = Mfsk({{c.offset, c.level, c.start}}, 5.0);
        s.lead = 2.7;
        s.preamble = 20;
        const Judged j = Judge({s}, {c.click}, c.seed, 1);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << "click " << c.click << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

namespace
{

struct MfskBeside {
    std::vector<Other> others;
    double snr, lead;
};

// Each MFSK16 over clicked on its lowest tone reads within slack of the AFC
// off clicked there, and no reading of it loses more than worst.
void ExpectOnLowestToneAsAfcOff(const std::vector<MfskBeside> &cases, unsigned seed, double slack,
                                double worst)
{
    for (const MfskBeside &c : cases) {
        Scene s = Mfsk(c.others, c.snr);
        s.lead = c.lead;
        const Judged j = Judge({s}, {0.0}, seed, 2);
        EXPECT_LE(j.Cer(), j.Reference() + slack) << j.worst;
        EXPECT_LE(j.worstCer, worst) << j.worst;
    }
}

} // namespace

TEST(RxClickKeeps, AnMfsk16ClickOnItsLowestToneReadsAsTheAfcOffBesideAPskStation)
{
    // Clicked on the lowest tone: a BPSK31 or QPSK31 station 27-33 Hz
    // below it coming on a second before the over, whose idle's upper line
    // the frequency control took for one of the over's own tones and moved
    // onto, the over then read 12 Hz off; and a BPSK31 station 8 dB
    // stronger coming on among the tones late in the over, which pulled
    // the decoder's measurement 2 Hz its way from then on.
    ExpectOnLowestToneAsAfcOff({{{{102.0, 4.8, 0.8}, {-28.0, 6.5, 1.4}}, 2.1, 2.7},
                                {{{-27.0, 6.1, 0.5, true}}, 3.7, 1.6},
                                {{{-33.0, 5.6, 1.0, true}}, 4.7, 1.3},
                                {{{148.0, 7.7, 14.5}, {260.0, 6.3, 0.2}}, -2.9, 1.5}},
                               12411, 0.02, 0.05);
}

TEST(RxClickKeeps, AnMfsk16ClickOnItsLowestToneStaysThereBesideAPskLineAtTheSetsEdge)
{
    // Clicked on the lowest tone, with a PSK line standing just outside
    // the set: a QPSK31 station 9-10 dB stronger coming on 26 Hz below it
    // in the middle of the over, which won the decoder's symbols for the
    // lowest tone until the carrier was moved half a tone spacing onto its
    // line; BPSK31 and QPSK31 stations 25-31 Hz below it on the air two
    // seconds before the over, whose idle lines, one beside the other,
    // were taken for the over's idle and held the carrier 12 Hz off the
    // click when the over's own idle came; and a weak over beside a
    // BPSK31 station on first among its
    // tones, whose own lowest tone, placed a hertz below the click, moved
    // the carrier there for good (the station among the tones holds the
    // decoder's measurement that would bring it back).
    ExpectOnLowestToneAsAfcOff({{{{-26.0, 9.8, 14.0, true}, {262.0, 7.6, 1.1}}, 5.2, 2.3},
                                {{{-27.0, 9.0, 10.0, true}}, 3.0, 2.0},
                                {{{-26.0, 4.4, 0.5}, {-31.0, 3.1, 0.9, true}}, 4.6, 2.9},
                                {{{-25.0, 4.0, 0.4}, {-30.0, 3.5, 0.8, true}}, 3.0, 2.5},
                                {{{39.0, 3.2, 0.7}}, -3.6, 1.7},
                                {{{41.0, 4.0, 0.5}}, -4.0, 1.5}},
                               12471, 0.01, 0.02);
}

TEST(RxClickKeeps, AnMfsk16ClickOffItsLowestToneKeepsTheIdleItFound)
{
    // A clean over at 0 dB clicked 20 Hz above its lowest tone, with half
    // a second of noise before it: the idle was found and the carrier put
    // on it, then the first tones of the over's data, each alone and
    // strong for a block or two as the idle ended, were taken for the idle
    // in turn, and the over was read three tones off.
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K. The quick brown fox jumps over the lazy dog "
                             "0123456789. Name Juan, QTH Madrid, rig 100 W into a dipole. SK\n";
    for (const unsigned seed : {901u, 902u}) {
        kalvitest::SignalShape shape;
        shape.carrier = kStation - 20.0;
        shape.leadSeconds = 0.0;
        shape.tailSeconds = 0.0;
        shape.amplitude = 8000.0;
        shape.preambleBits = 32;
        shape.postambleBits = 120;
        const std::vector<double> audio =
            kalvitest::AfterNoise(kalvitest::Mfsk16Signal(text, shape), shape, 0.5, 0.0, seed);
        const double off = kalvitest::AlignedCer(text, Read(audio, kMfsk16, shape.carrier, 0, 0));
        const std::string got = Read(audio, kMfsk16, kStation, 0, 1);
        EXPECT_LE(kalvitest::AlignedCer(text, got), off + 0.02) << "seed " << seed << " [" << got << "]";
    }
}

TEST(RxClickKeeps, AnOffClickBesideStrongerStationsReadsAsTheClickOnTheStation)
{
    // Clicked 5-11 Hz off a station with idle, its nearest signal, beside
    // stations as strong to 5 dB stronger 26-49 Hz from it on the air
    // first, on either side of the click: the block spectrum read the
    // station and its stronger neighbour as one hump, the capture left the
    // carrier where the click put it (or took it between the two), and the
    // loop, 4-10 Hz off the station, never read it: four fifths of the over
    // lost where the click on the station read it whole.
    struct Case {
        double click;
        Scene scene;
    };
    const std::vector<Case> cases = {
        {5.0, Bpsk({{-26.0, 4.0, 0.5}}, 4.0)},
        {-5.0, Bpsk({{-36.0, 5.0, 0.5}, {29.0, 0.0, 0.3}}, 3.0)},
        {-11.0, Bpsk({{-49.0, 2.0, 1.0}}, 0.0)},
    };
    for (const Case &c : cases) {
        const Judged on = Judge({c.scene}, {0.0}, 12251, 2);
        const Judged off = Judge({c.scene}, {c.click}, 12251, 2);
        EXPECT_LE(off.Cer(), on.Cer() + 0.02) << "click " << c.click << ": " << off.worst;
        EXPECT_EQ(off.theirs, "");
    }
}

TEST(RxClickKeeps, AQpsk31OffClickReadsAsTheClickOnTheStationBesideStationsFartherOut)
{
    // A weak QPSK31 over between BPSK31 stations 44-45 Hz either side, on
    // the air first, clicked 13 Hz off: its idle's line nearer the click
    // stood alone in the fine spectrum (the other under a neighbour's
    // data), the window read the over with a neighbour as one signal, and
    // the carrier went between them: a quarter to three quarters of the
    // over lost where the click on the station read it whole.
    const Judged j = Judge({Qpsk31({{-45.0, 1.6, 1.0}, {44.0, 2.3, 0.6}}, -3.0)}, {-13.0}, 60000, 4);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AQpsk31OffClickNeverPrintsTheStationItLeft)
{
    // Clicked 7-8 Hz off a QPSK31 station, away from the station, with
    // another QPSK31 station 25 Hz beyond the click on the air first (as
    // strong or 6 dB stronger): the carrier took that one, the only
    // signal within reach, and left it for the clicked station once it
    // came on; what the decoder had read of the other station and not yet
    // given out (held while the squelch was shut, or still in its
    // trellis) was printed ahead of the clicked over: its call or its
    // last word.
    struct Case {
        double click;
        Other other;
    };
    std::string theirs;
    for (const Case &c : {Case{7.0, {32.0, 3.0, 0.2, true}}, Case{-7.0, {-32.0, 3.0, 0.2, true}},
                          Case{-8.0, {-33.0, 6.0, 0.2, true}}})
        theirs += Judge({Qpsk31({c.other}, 0.0)}, {c.click}, 61000, 4).theirs;
    EXPECT_EQ(theirs, "");
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationReadsAsTheAfcOffBesideItsNeighbours)
{
    // Clicked on a QPSK31 station with BPSK31 stations 29-44 Hz away, 4-10
    // dB stronger, on the air first or coming on in the middle of the over.
    // Its decoder's tracking followed the neighbours' beats in its
    // measurement, a tenth of a hertz at a time, and garbled words the AFC
    // off read; a run of 1 bits read from the band before the over named
    // the station's own idle a signal half the symbol rate off, and the
    // carrier was turned 15.6 Hz off it for the whole over. Each geometry
    // judged on seeds of its own.
    struct Case {
        Scene scene;
        unsigned first;
    };
    const Case cases[] = {
        {Qpsk31({{31.0, 7.4, 6.1}}, 1.1), 12404},
        {Qpsk31({{-29.0, 6.0, 5.0}}, -2.0), 12406},
        {Qpsk31({{31.0, 4.4, 1.2}, {-44.0, 9.7, 0.1}}, -0.6), 12401},
    };
    for (const Case &c : cases) {
        const Judged j = Judge({c.scene}, {0.0}, c.first, 3);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationReadsAsTheAfcOffBesideAStrongerStationOnFirst)
{
    // Clicked on a QPSK31 station with a QPSK31 station 4-9 dB stronger
    // 28-36 Hz away on the air first, above or below it (a BPSK31 one coming on 47 Hz away in
    // the middle of the over too). Before the station came on the idle
    // search or the capture took the neighbour's idle, and the carrier came
    // back to a few tenths of a hertz from the click, where the decoder's
    // tracking, biased by the neighbour's beats, walked it a hertz or two
    // off while the idle still read badly: the keep, which waits for the
    // decoder to read at the click, never came, and the over read 8-14
    // points worse than the AFC off. Each geometry on three seeds.
    // The station's carrier lies `dial` Hz from the click (a click to the
    // hertz), its over starts `lead` s into the recording.
    const auto station = [](std::vector<Other> others, double snr, double dial, double lead) {
        Scene s = Qpsk31(std::move(others), snr);
        s.dial = dial;
        s.lead = lead;
        return s;
    };
    const Scene scenes[] = {
        station({{33.0, 8.0, 0.5, true}}, -1.0, 0.0, 1.9),
        station({{36.0, 9.1, 1.6, true}, {47.0, 4.2, 10.3}}, -2.5, 0.0, 1.9),
        station({{-28.0, 4.0, 0.5, true}}, 2.0, 0.2, 2.0),
    };
    for (const Scene &s : scenes) {
        const Judged j = Judge({s}, {0.0}, 12601, 3);
        EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}

TEST(RxClickKeeps, AnOverWithNoIdleClickedOffItsStationReadsAsTheClickOnIt)
{
    // An over sent from its first bit shows no idle's two lines, and its
    // data's hump, merged with a neighbour's 30-45 Hz away, placed it only
    // within several hertz (or between the two): clicked 5-16 Hz off the
    // station, on either side, the carrier stayed off it or went between
    // them, the loop never pulled in and the over went by as garbage
    // where the click on the station read it whole. Placed on the
    // station's own carrier, it reads as that click but for what went by
    // while the carrier was found (its first call at the most), and no
    // word of a station further from the click.
    struct Case {
        double click;
        Other other;
        double snr, lead;
    };
    const Case cases[] = {
        {-11.0, {-41.0, 1.0, 0.0}, 3.0, 2.6},
        {12.0, {35.0, 1.5, 1.8, true}, -2.0, 2.6},
        {-10.0, {30.0, 5.0, 0.9}, 0.0, 1.1},
        {5.0, {44.0, 1.5, 0.2}, -2.0, 3.0},
        {14.0, {-32.0, 6.0, 0.1}, -2.0, 1.6},
        // A station 6.5 dB stronger 19 Hz beyond the click, on first: no
        // word of it either.
        {-12.0, {-31.0, 6.5, 0.3}, 0.0, 2.0},
    };
    const std::string &sent = kalvitest::kWantedText;
    for (const Case &c : cases)
        for (unsigned seed : {12401u, 12402u}) {
            Scene s = Bpsk({c.other}, c.snr);
            s.preamble = 0;
            s.lead = c.lead;
            const std::vector<double> audio = Record(s, seed);
            for (int sq : {0, 300}) {
                const std::string on = Read(audio, kBpsk31, kStation, sq, 1);
                const std::string off = Read(audio, kBpsk31, kStation + c.click, sq, 1);
                EXPECT_LE(kalvitest::AlignedCer(sent, off), kalvitest::AlignedCer(sent, on) + 0.10)
                    << "seed " << seed << " click " << c.click << " other " << c.other.offset << " sq " << sq
                    << ": on [" << on << "] off [" << off << "]";
                EXPECT_EQ(TheirWords(off), "")
                    << "seed " << seed << " click " << c.click << " [" << off << "]";
            }
        }
}

namespace
{

// A QPSK31 station at -2.5 dB sending no idle, or at +3.6 dB after 24
// bits of idle, beside one other station, clicked on it; each geometry on
// a seed of its own, the readings pooled.
struct OnClick {
    Other other;
    unsigned seed;
};

Judged PooledOnClicks(std::initializer_list<OnClick> cases, bool idle)
{
    Judged all;
    for (const OnClick &c : cases) {
        Scene s = Qpsk31({c.other}, idle ? 3.6 : -2.5);
        s.preamble = idle ? 24 : 0;
        s.lead = idle ? 2.6 : 2.7;
        all.Pool(Judge({s}, {0.0}, c.seed, 1));
    }
    return all;
}

// A QPSK31 station clicked on (its carrier `dial` Hz from the click) beside
// stations on the air before it, each geometry on a seed of its own.
struct QpskBeside {
    std::vector<Other> others;
    double snr, lead, dial;
    unsigned seed;
};

Judged PooledQpsk31(std::initializer_list<QpskBeside> cases)
{
    Judged all;
    for (const QpskBeside &c : cases) {
        Scene s = Qpsk31(c.others, c.snr);
        s.lead = c.lead;
        s.dial = c.dial;
        all.Pool(Judge({s}, {0.0}, c.seed, 1));
    }
    return all;
}

} // namespace

TEST(RxClickKeeps, AQpsk31OverWithNoIdleKeepsAClickOnItsStation)
{
    // A QPSK31 over sent from its first bit, clicked on its station, beside
    // a BPSK31 or QPSK31 station 30-33 Hz away, as strong to 5 dB
    // stronger, that came on a moment before it. No idle names the
    // station, and its decoder, beside the other's data, did not read it
    // well for seconds: the block spectrum read the two as one hump
    // between them, the carrier went there and the over was lost (80-90 %)
    // where the AFC off read it. A signal's data is as strong either side
    // of its carrier, the middle of two is not.
    const Judged j = PooledOnClicks({{{-33.0, 2.0, 2.6}, 12504},
                                     {{-33.0, 2.0, 2.6, true}, 12504},
                                     {{33.0, 5.0, 2.6}, 12501},
                                     {{33.0, 5.0, 2.6}, 12503},
                                     {{33.0, 5.0, 2.6, true}, 12501},
                                     {{30.0, 2.0, 2.6, true}, 12501},
                                     {{30.0, 2.0, 2.6, true}, 12502},
                                     {{30.0, 5.0, 2.6}, 12505}},
                                    false);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AQpsk31ClickOnItsIdleKeepsTheStationBesideABpsk31StationOnFirst)
{
    // Clicked on a QPSK31 station whose over starts with its idle, beside
    // a BPSK31 station 36 Hz away, 4-6 dB stronger, on the air first: the
    // band-centre step, its centre pulled toward the other, took the
    // carrier off the station before its decoder read it well, and a fifth
    // to two fifths of the over were lost where the AFC off read it whole.
    // Its idle at the click names it, as an idle the carrier is moved onto
    // does.
    const Judged j = PooledOnClicks({{{-36.0, 3.7, 1.8}, 12532},
                                     {{-36.0, 3.7, 1.8}, 12534},
                                     {{-36.0, 3.7, 1.8}, 12536},
                                     {{36.0, 6.0, 1.8}, 12532}},
                                    true);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, NoWordOfAStationFartherFromTheClickThanTheClickedOneIsPrinted)
{
    // Clicked 5-12 Hz off a station, its nearest signal, beside a station
    // 4-9 dB stronger 19-22 Hz beyond the click: the carrier went to the
    // farther one (the only signal within reach before the clicked over
    // began, its idle coming on in the middle of the over, or from between
    // the station and a third one read as one hump), held it tentatively
    // while the clicked station stood nearer the click (on the air first,
    // or coming on beside it), and printed its calls. QPSK31 and BPSK31,
    // with and without the over's idle.
    struct Case {
        int mode;
        double click, snr, lead;
        int preamble;
        std::vector<Other> others;
    };
    const Case cases[] = {
        {kQpsk, 9.0, -2.7, 1.7, 32, {{-27.0, 5.4, 0.5}, {31.0, 6.4, 0.7, true}}},
        {kQpsk, 5.0, -0.1, 2.0, 32, {{-34.0, 7.0, 0.1}, {26.0, 9.1, 7.4, true}}},
        {kQpsk, 6.0, -2.4, 1.7, 0, {{26.0, 5.8, 0.1, true}, {-34.0, 2.9, 5.1}}},
        {kBpsk31, -12.0, 3.8, 2.4, 0, {{-31.0, 6.5, 1.6}, {26.0, 2.1, 1.8}}},
    };
    std::string theirs;
    for (const Case &c : cases) {
        Scene s = Bpsk(c.others, c.snr);
        s.mode = c.mode;
        s.lead = c.lead;
        s.preamble = c.preamble;
        theirs += Judge({s}, {c.click}, 62000, 2).theirs;
    }
    EXPECT_EQ(theirs, "");
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationComesBackFromHalfItsRateOff)
{
    // Clicked on a QPSK31 station beside a BPSK31 or QPSK31 station 26-27
    // Hz away and a BPSK31 one 46-48 Hz away on the same side, on the air
    // before the over. A neighbour's idle took the carrier before the
    // station came on, and it came back onto the station's idle's other
    // line, half the symbol rate off the click: there its decoder read the
    // station with every bit inverted, code with no text, and the window
    // printed garbage for the whole over (80 %) where the AFC off read it.
    // Each geometry on a seed of its own, the readings pooled.
    const Judged all = PooledQpsk31({
        {{{-46.0, 0.2, 0.7}, {-26.0, 2.2, 0.7}}, -2.7, 2.3, 0.0, 72000},
        {{{46.0, 0.2, 0.7}, {26.0, 2.2, 0.7}}, -2.7, 2.3, 0.0, 72005},
        {{{46.0, 0.2, 0.7}, {26.0, 2.2, 0.7}}, -2.7, 2.3, 0.0, 70007},
        {{{27.0, 3.8, 0.7, true}, {48.0, 3.0, 1.4}}, 0.0, 2.1, 0.0, 72003},
    });
    EXPECT_LE(all.Cer(), all.Reference() + 0.02) << all.worst;
    EXPECT_EQ(all.theirs, "");
}

TEST(RxClickKeeps, AnOverWithNoIdleClickedOffItsStationKeepsItsFirstWordInTheWindow)
{
    // An over sent from its first bit, clicked 7-18 Hz off its station:
    // its carrier is placed on the station half a second or more into the
    // over, and the window printed it from there on ("Q DE EA4XYZ", "e
    // DE", a character or two read off it first), where the click on the
    // station read its first call. Read again from before its start once
    // the carrier is placed, it keeps that call, and no word of a station
    // further from the click is printed, nor anything of it twice.
    struct Case {
        double click;
        std::vector<Other> others;
        double snr, lead;
    };
    const Case cases[] = {
        {-18.0, {{41.0, 6.4, 13.5}}, -2.0, 1.7},
        {-9.0, {{49.0, 8.8, 16.1}}, 1.0, 2.1},
        {7.0, {{49.0, 8.6, 10.8, true}, {-44.0, 8.3, 12.4}}, -2.0, 1.3},
        {-16.0, {{49.0, 8.1, 2.4}}, -2.0, 2.7},
        {17.0, {{49.0, 4.7, 2.2}}, -0.5, 2.4},
    };
    const std::string first = "Q CQ DE EA4XYZ";
    for (const Case &c : cases)
        for (unsigned seed : {12801u, 12802u}) {
            Scene s = Bpsk(c.others, c.snr);
            s.preamble = 0;
            s.lead = c.lead;
            const std::vector<double> audio = Record(s, seed);
            const std::string on = Read(audio, kBpsk31, kStation, 300, 1);
            if (on.find(first) == std::string::npos)
                continue; // the click on the station did not read it either
            const std::string off = Read(audio, kBpsk31, kStation + c.click, 300, 1);
            EXPECT_NE(off.find(first), std::string::npos)
                << "seed " << seed << " click " << c.click << ": on [" << on << "] off [" << off << "]";
            // Read again, nothing of it is printed twice.
            EXPECT_EQ(off.find("EA4XYZ EA4XYZ"), off.rfind("EA4XYZ EA4XYZ"))
                << "seed " << seed << " [" << off << "]";
            EXPECT_EQ(TheirWords(off), "") << "seed " << seed << " click " << c.click << " [" << off << "]";
        }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationReadsItsFirstWordsBesideANeighbourOnFirst)
{
    // Clicked on a QPSK31 station (its carrier half a hertz from the click
    // at most) beside BPSK31 stations 26-46 Hz away, below, above or either
    // side, on the air before the over. A neighbour's idle took the carrier
    // before the station came on; when it did, the carrier went onto one
    // of its idle's two lines, half the symbol rate off the click, where
    // the decoder read it inverted (code with no text) until the click's
    // own reading took it back seconds later: the first words were lost,
    // 10-25 points over the AFC off. The station's two lines standing
    // about the click name it there. Each geometry on seeds of its own,
    // the readings pooled.
    const Judged all = PooledQpsk31({
        {{{-46.0, 0.2, 0.7}, {-26.0, 2.2, 0.7}}, -2.7, 2.3, -0.5, 73003},
        {{{-46.0, 0.2, 0.7}, {-26.0, 2.2, 0.7}}, -2.7, 2.3, -0.5, 73009},
        {{{46.0, 0.2, 0.7}, {26.0, 2.2, 0.7}}, -2.7, 2.3, 0.5, 73006},
        {{{-26.0, 2.0, 0.7}, {40.0, 2.0, 0.7}}, 1.0, 2.5, 0.2, 73001},
        {{{-26.0, 2.0, 0.7}, {40.0, 2.0, 0.7}}, 1.0, 2.5, 0.2, 73004},
        {{{-26.0, 2.0, 0.7}, {40.0, 2.0, 0.7}}, 1.0, 2.5, 0.2, 73009},
    });
    EXPECT_LE(all.Cer(), all.Reference() + 0.02) << all.worst;
    EXPECT_EQ(all.theirs, "");
}

namespace
{

// Clicked on the station, on `seeds` seeds from `first` pooled: no worse
// than the same reader with the AFC off, and no word of a neighbour.
void ExpectOnClickAsAfcOff(const Scene &s, unsigned first, unsigned seeds)
{
    const Judged j = Judge({s}, {0.0}, first, seeds);
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

// As above, but every reading on its own, not their average.
void ExpectEveryOnClickAsAfcOff(const Scene &s, unsigned first, unsigned seeds)
{
    const Judged j = Judge({s}, {0.0}, first, seeds);
    EXPECT_LE(j.worstCer, 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

} // namespace

TEST(RxClickKeeps, AnOnClickBesideStrongerStationsReadsNoReadingWorseThanTheAfcOff)
{
    // Clicked on a station (up to half a hertz off it, as a click lands)
    // beside stations 1-9 dB stronger 27-45 Hz away, on the air first:
    // within the loop's own pull the AFC still moved the carrier, to the
    // loop's averaged correction or to the line the click reader read it
    // on, and each step shifted or restarted the loop by what the
    // neighbours' beats put there; before the station read at the click
    // the averaged correction alone took the carrier a hertz off it. Now
    // and then a reading lost several points more than the AFC off on the
    // same recording. Every reading, not their average.
    struct Case {
        std::vector<Other> others;
        double snr, lead, dial, ppm;
    };
    const Case cases[] = {
        {{{-36.0, 9.3, 0.6, true}, {-27.0, 6.8, 0.6}}, 1.3, 1.8, 0.0, 50.0},
        {{{30.0, 9.0, 1.0}, {-36.0, 6.0, 0.3, true}}, 2.0, 2.2, 0.3, 120.0},
        {{{-27.0, 7.5, 0.1}, {40.0, 8.0, 0.6}}, 1.5, 1.9, -0.2, -40.0},
        {{{30.0, 1.1, 0.7, true}, {-37.0, 7.3, 0.1}}, -2.0, 1.3, 0.2, 0.0},
        {{{-37.0, 4.1, 1.0}, {44.0, 7.4, 0.4, true}}, 0.1, 1.5, -0.4, 0.0},
    };
    for (const Case &c : cases) {
        Scene s = Bpsk(c.others, c.snr);
        s.lead = c.lead;
        s.dial = c.dial;
        s.ppm = c.ppm;
        ExpectEveryOnClickAsAfcOff(s, 12501, 6);
    }
}

TEST(RxClickKeeps, AQpsk31OverWithNoIdleClickedAQuarterOfItsRateOffReadsItBesideStrongerStations)
{
    // A QPSK31 over sent from its first bit, clicked 6-10 Hz off its
    // station (about a quarter of its symbol rate) on either side, beside
    // BPSK31 stations 3-9 dB stronger 43-50 Hz from it: the block spectrum
    // showed no signal within reach of the click, or only a neighbour
    // beyond it, and the capture left the carrier at the click, where the
    // decoder read the station a quarter of the rate off as code but no
    // text: three quarters of the over and more went by as garbage where
    // the click on the station read it whole. The decoder cannot tell on
    // which side the station lies, and a wrong first guess costs the first
    // words; the rest of the over is read, and no word of a neighbour.
    struct Case {
        double click, snr, lead;
        std::vector<Other> others;
    };
    const Case cases[] = {
        {-7.0, 2.8, 1.2, {{43.0, 7.6, 0.9}, {49.0, 0.5, 5.2, true}}},
        {10.0, -2.9, 2.7, {{-45.0, 7.2, 2.5}, {49.0, 6.5, 8.7}}},
        {-9.0, 1.8, 2.1, {{-50.0, 3.5, 0.0}}},
        {6.0, -1.0, 1.8, {{43.0, 6.9, 0.5}, {-43.0, 9.2, 9.8}}},
    };
    Judged on, off;
    unsigned seed = 62001;
    for (const Case &c : cases) {
        Scene s = Qpsk31(c.others, c.snr);
        s.preamble = 0;
        s.lead = c.lead;
        const Judged here = Judge({s}, {c.click}, seed, 2);
        EXPECT_LT(here.Cer(), 0.5) << "click " << c.click << ": " << here.worst;
        EXPECT_EQ(here.theirs, "");
        off.Pool(here);
        on.Pool(Judge({s}, {0.0}, seed, 2));
        seed += 2;
    }
    EXPECT_LE(off.Cer(), on.Cer() + 0.25) << off.worst;
}

TEST(RxClickKeeps, AWeakStationBetweenTwoIdlingStrongOnesNeverGivesTheirWordsToAClickOffIt)
{
    // A station 10 dB under two others 28-29 Hz either side of it, both on
    // the air a second before its over, clicked 8 Hz off it either side:
    // before the over the nearer neighbour is the only signal within
    // reach and takes the carrier tentatively while both neighbours still
    // idle. The far one's idle line lit the bins nearer the click then;
    // measured against that, the clicked station coming on there never
    // stood out, and the neighbour's calls were printed for the whole over.
    const Scene s = [] {
        Scene b = Bpsk({{29.0, 9.5, 1.1}, {-28.0, 9.5, 1.1}}, -0.6);
        b.lead = 1.9;
        return b;
    }();
    std::string theirs;
    for (unsigned seed : {62100u, 62102u})
        theirs += Judge({s}, {8.0, -8.0}, seed, 1).theirs;
    EXPECT_EQ(theirs, "");
    // The same band clicked 6-12 Hz off the station either side, the
    // neighbours on the air from the start or a second before the over:
    // the carrier, taken by the neighbour on the click's side (17-23 Hz
    // from the click), was not moved, as the station's hump lies mostly
    // beyond the click or under the held neighbour's own width, and coming
    // on there it barely rose in the few bins the capture searched; what
    // the neighbour sent was given out once the look-ahead ended. The station reads as garbage
    // there with the AFC off too: nothing, or garbage, is right.
    struct Case {
        double start, click;
        unsigned seed;
    };
    const Case cases[] = {
        {1.1, 12.0, 62101}, {0.2, -10.0, 62111}, {1.1, 12.0, 62010},  {1.1, -10.0, 62008},
        {1.1, -8.0, 62000}, {1.1, -6.0, 62002},  {0.2, -10.0, 62005}, {0.2, -6.0, 62001},
    };
    for (const Case &c : cases) {
        Scene b = Bpsk({{29.0, 9.5, c.start}, {-28.0, 9.5, c.start}}, -0.6);
        b.lead = 1.9;
        EXPECT_EQ(Judge({b}, {c.click}, c.seed, 1).theirs, "");
    }
}

TEST(RxClickKeeps, AStrongNeighboursSkirtBeyondTheClickNeverWithholdsTheStationTheCarrierHolds)
{
    // A station clicked 21 Hz below it, a QPSK31 station 9.4 dB stronger
    // on the air first 30 Hz below the click (its middle beyond the
    // carrier's mirror about the click): the carrier went onto the station
    // and held it tentatively. As the neighbour's data swelled, its skirt
    // rose by a third within the few bins between the click and that
    // mirror, its top a bin or two short of their end, and read as a
    // station come on nearer the click, what the carrier held was withheld:
    // the over was lost (84-99 % garbage) where the click on the station
    // reads it whole.
    const Scene s = [] {
        Scene b = Bpsk({{-51.0, 9.4, 0.1, true}}, 0.7);
        b.lead = 1.4;
        return b;
    }();
    Judged j;
    for (unsigned seed : {63002u, 63006u})
        j.Pool(Judge({s}, {-21.0}, seed, 1));
    EXPECT_LE(j.Cer(), j.Reference() + 0.02) << j.worst;
    EXPECT_EQ(j.theirs, "");
}

TEST(RxClickKeeps, AnOnClickKeepsTheLoopOnItsStationWhileItIsThere)
{
    // Clicked on a station (a few tenths of a hertz off it, as a click
    // lands) beside others: while nothing read at the click yet, or while a
    // station coming on 28 Hz away hid the clicked one for a moment, the
    // loop's averaged correction, all the neighbours' beats, walked the
    // carrier up to a hertz off the station the loop was pulling in; then
    // the carrier was taken back and the loop restarted. A loop holding
    // the over whose lock a neighbour's beats loosened for a moment was
    // restarted too. Now and then a reading lost up to 19 points more than
    // the AFC off on the same recording. Every reading, not their average.
    struct Case {
        std::vector<Other> others;
        double snr, lead, dial;
    };
    const Case cases[] = {
        {{{-28.0, 6.5, 7.5, true}, {49.0, 5.0, 0.3}}, -3.1, 2.9, 0.4},
        {{{42.0, 1.5, 1.5}, {-30.0, 7.8, 1.7}}, -0.2, 2.4, 0.1},
        {{{-30.0, 8.7, 1.1}}, -0.2, 1.7, 0.3},
    };
    for (const Case &c : cases) {
        Scene s = Bpsk(c.others, c.snr);
        s.lead = c.lead;
        s.dial = c.dial;
        ExpectEveryOnClickAsAfcOff(s, 12801, 8);
    }
}

TEST(RxClickKeeps, ABpsk31ClickAThirdOfAHertzOffItsStationKeepsTheCarrierStill)
{
    // A click lands to the whole hertz, so a station clicked on may lie a
    // third of a hertz off it. Beside a station 9 dB stronger 32 Hz away
    // (and a weak one 45 Hz the other side) the line read at the click
    // scattered an eighth of a hertz either side of where the carrier
    // stays on the click rather than go to the line: the carrier went to
    // the line, back to the click and to the line again, seven to
    // seventeen times an over, the loop restarting each time (beside such
    // stations an over read 4 points worse than with the AFC off). Read as
    // the window reads, the station above the click and below it, the
    // strong station on either side; each geometry on three seeds.
    for (double dial : {-0.32, 0.3})
        for (double side : {-1.0, 1.0})
            for (unsigned seed = 12701; seed < 12704; seed++) {
                Scene s = Bpsk({{side * 45.0, 0.5, 0.0}, {-side * 32.0, 9.0, 0.9}}, 3.0);
                s.dial = dial;
                s.lead = 1.1;
                const std::vector<double> audio = Record(s, seed);
                CRxStandalone rx;
                rx.m_Rx.m_SQLevel = 300;
                rx.Open(kBpsk31, kStation, 0.0, 170.0, 1);
                int back = 0;
                double was = kStation;
                for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
                    rx.Feed(audio.data() + at,
                            std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
                    const double now = rx.m_Rx.m_pDem->m_Carrier;
                    if (now != was && now == kStation)
                        back++;
                    was = now;
                }
                // Each return is the loop restarting; the reading followed
                // to its average may still cross that place a few times.
                EXPECT_LE(back, 6) << "dial " << dial << " neighbour 32 Hz " << (side > 0 ? "below" : "above")
                                   << " seed " << seed;
            }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationWaitsOutItsNeighboursBeatsAsItComesOn)
{
    // Clicked on a QPSK31 station a few tenths of a hertz off its carrier,
    // beside a BPSK31 station 8-9 dB stronger 34-35 Hz away on the air
    // first (and a weak one 36 Hz the other side). As the station came on
    // its decoder measured it three hertz and more off, the neighbour's
    // beats in that measurement, and its tracking walked the carrier
    // half a hertz off before the keep took it back: the first words read
    // worse than with the AFC off. Each geometry on seeds of its own, the
    // readings pooled.
    struct Case {
        std::vector<Other> others;
        double snr, dial, lead;
        unsigned first, seeds;
    };
    const Case cases[] = {
        {{{-35.0, 8.6, 1.3}, {36.0, 1.1, 1.8}}, 6.0, -0.4, 1.9, 12711, 4},
        {{{34.0, 9.0, 0.2}}, 8.0, -0.4, 2.0, 12711, 2},
    };
    for (const Case &c : cases) {
        Scene s = Qpsk31(c.others, c.snr);
        s.dial = c.dial;
        s.lead = c.lead;
        ExpectOnClickAsAfcOff(s, c.first, c.seeds);
    }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationStaysOnItBesideAStrongerQpsk31StationComingOnJustBefore)
{
    // Clicked on a QPSK31 station a few tenths of a hertz off its carrier,
    // a QPSK31 station 9 dB stronger 37 Hz away coming on a moment before
    // it (and a BPSK31 station 43 Hz the other side coming on in the
    // middle of the over). The decoder did not yet read the station well
    // while it came on, so its tracking did not wait: biased by the
    // neighbour's beats it walked the carrier a few tenths of a hertz off
    // the click, where nothing took it back until the keep, and the first
    // words read worse than the AFC off. Each geometry on seeds of its
    // own, the readings pooled.
    struct Case {
        std::vector<Other> others;
        double dial;
        unsigned first, seeds;
    };
    const Case cases[] = {
        {{{-37.0, 9.4, 2.7, true}}, 0.4, 60002, 4},
        {{{-37.0, 9.4, 2.7, true}, {43.0, 4.3, 13.6}}, 0.4, 60003, 2},
        {{{37.0, 9.4, 2.7, true}, {-43.0, 4.3, 13.6}}, -0.4, 60003, 2},
    };
    for (const Case &c : cases) {
        Scene s = Qpsk31(c.others, 2.1);
        s.dial = c.dial;
        s.lead = 2.8;
        ExpectOnClickAsAfcOff(s, c.first, c.seeds);
    }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationGoesBackToTheClickFromANeighboursIdleOnFirst)
{
    // Clicked on a QPSK31 over sent with no idle, a tenth of a hertz off its
    // carrier, beside a BPSK31 station 2.5 dB stronger 27 Hz away on the
    // air first (below or above it; one 9 dB stronger 47 Hz below coming on
    // in the middle of the over too). Before the station came on the idle
    // search took the neighbour's idle; as the station came on the carrier
    // went back to where the block spectrum placed it beside the
    // neighbour's data, 3.3 Hz off the click, and stayed there until the
    // keep took it back a dozen seconds later: the over read worse than the
    // AFC off. Each geometry on seeds of its own, the readings pooled.
    struct Case {
        std::vector<Other> others;
        double snr, dial;
        unsigned first, seeds;
    };
    const Case cases[] = {
        {{{-27.0, 2.5, 0.7}}, -2.0, 0.1, 60006, 2},
        {{{27.0, 2.5, 0.7}}, -2.0, -0.1, 60007, 1},
        {{{-27.0, 2.5, 0.7}, {-47.0, 8.9, 9.4}}, -2.9, 0.1, 60007, 1},
    };
    for (const Case &c : cases) {
        Scene s = Qpsk31(c.others, c.snr);
        s.dial = c.dial;
        s.lead = 1.4;
        s.preamble = 0;
        ExpectOnClickAsAfcOff(s, c.first, c.seeds);
    }
}

TEST(RxClickKeeps, AQpsk31ClickOnTheStationPrintsItBesideAStrongerBpsk31StationOnFirst)
{
    // Clicked on a QPSK31 station near 0 dB beside a BPSK31 station 6-10 dB
    // stronger 26-27 Hz away, on the air before the over (one over sent
    // with no idle). The squelch opened on the neighbour; its idle took
    // the carrier until its data read as another mode's, and the carrier
    // came back to the click after the station's idle had gone by. The
    // words held since the squelch opened wait for the symbols to read as
    // code, and the station's data beside the neighbour never read so: the
    // window printed nothing for the whole over, where the AFC off, reading
    // at the click all along, let them out and printed the over (most of
    // it garbled). Each geometry on seeds of its own, the readings pooled.
    struct Case {
        std::vector<Other> others;
        double snr, lead;
        int preamble;
        unsigned first, seeds;
    };
    const Case cases[] = {
        {{{-27.0, 9.5, 0.1}}, -1.6, 1.2, 32, 74001, 6},
        {{{26.0, 6.3, 0.2}}, 1.0, 2.0, 32, 74002, 5},
        {{{-27.0, 8.1, 0.2}}, 2.0, 1.1, 0, 74002, 3},
    };
    for (const Case &c : cases) {
        Scene s = Qpsk31(c.others, c.snr);
        s.lead = c.lead;
        s.preamble = c.preamble;
        ExpectOnClickAsAfcOff(s, c.first, c.seeds);
    }
}

namespace
{

// How far (Hz) the carrier went from the wanted QPSK31 station towards its
// one neighbour while the station's over was on the air, clicked on it with
// the squelch at `squelch`.
double QpskWalkTowardsTheNeighbour(const Scene &s, const std::vector<double> &audio, int squelch)
{
    const double towards = s.others[0].offset > 0.0 ? 1.0 : -1.0;
    const size_t from = static_cast<size_t>(s.lead * kalvitest::kRate);
    const size_t to = audio.size() - static_cast<size_t>(s.tail * kalvitest::kRate);
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(kQpsk, kStation, 31.25, 170.0, 1);
    double walk = 0.0;
    for (size_t at = 0; at < audio.size(); at += CRxStandalone::kBlockSize) {
        rx.Feed(audio.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - at));
        if (at >= from && at < to)
            walk = std::max(walk, (rx.m_Rx.m_pDem->m_Carrier - kStation - s.dial) * towards);
    }
    return walk;
}

// A weak QPSK31 station clicked on, a few tenths of a hertz off its
// carrier, a BPSK31 station 5-8 dB stronger 29.5-32.5 Hz from it on the air
// first; the wanted station at -1.5 to +1.5 dB, its lead drawn too.
Scene DrawBesideStronger(unsigned seed)
{
    std::mt19937 rng(seed);
    const auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const double side = rng() % 2 ? 1.0 : -1.0;
    const Other other{side * uni(29.5, 32.5), uni(5.0, 8.0), uni(0.0, 0.5)};
    Scene s = Qpsk31({other}, uni(-1.5, 1.5));
    s.dial = -side * uni(0.0, 0.5);
    s.lead = uni(1.0, 1.5);
    return s;
}

} // namespace

TEST(RxClickKeeps, AQpsk31ClickOnTheStationIsNotSteppedTowardsTheBandsCentreWhileItReads)
{
    // Clicked on a weak QPSK31 station beside a stronger BPSK31 station 30
    // Hz away on the air first. The decoder read the station at the click,
    // not well (the neighbour's beats cost it) but far from badly, while
    // the band's centre lay 6 Hz or more towards the neighbour and the
    // capture saw the neighbour beyond that centre: the band-centre step took
    // the neighbour for the signal it goes to and stepped the carrier 3-4 Hz
    // off the station, where the over read worse than the AFC off. The
    // decoder's own tracking keeps within a hertz of the station.
    for (const unsigned seed : {67156u, 67170u}) {
        const Scene s = DrawBesideStronger(seed);
        const std::vector<double> audio = Record(s, seed);
        for (int sq : {0, 300})
            EXPECT_LT(QpskWalkTowardsTheNeighbour(s, audio, sq), 2.0) << "seed " << seed << " sq " << sq;
    }
}

TEST(RxClickKeeps, AQpsk31OffClickFindsTheStationBesideStrongerOnesTheSpectrumReadsAsOne)
{
    // Clicked 12-14 Hz off a weak QPSK31 station with idle, its nearest
    // signal, beside stations 7-10 dB stronger 43-48 Hz from it on the air
    // first (BPSK31, or QPSK31 and BPSK31): the block spectrum never
    // placed the station, its idle's lines were not told from the
    // neighbours', and the carrier stayed at the click, where nothing
    // reads: four fifths of the over lost where the AFC off clicked on
    // the station read it whole. Found, the over reads but for the words
    // sent while the readers beside the click tell where it is.
    struct Case {
        double click;
        Scene scene;
    };
    const std::vector<Case> cases = {
        {13.0, Qpsk31({{43.0, 8.0, 0.3, true}, {-48.0, 9.0, 0.5}}, -4.0)},
        {-12.0, Qpsk31({{43.0, 9.0, 0.5}, {-45.0, 7.0, 0.3}}, -3.0)},
        {14.0, Qpsk31({{43.0, 10.0, 0.5}}, -3.0)},
    };
    for (const Case &c : cases) {
        const Judged j = Judge({c.scene}, {c.click}, 63000, 2);
        EXPECT_LE(j.Cer(), j.Reference() + 0.1) << "click " << c.click << ": " << j.worst;
        EXPECT_EQ(j.theirs, "");
    }
}
