// The window and the library read alike on the same recording: the
// window's reading (squelch at its default, AFC on) against orvtool
// kalvi-rx's (squelch open, AFC on), pooled over a few recordings, where a
// busy band made them part.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

constexpr int kWindowSquelch = 300;

// One station (MFSK16, its lowest tone at `station`; or QPSK at `baud`)
// sending kWantedText after `lead` seconds of noise, and a BPSK31 or QPSK31
// station `offset` Hz from it, `levelDb` stronger, on the air from `start`
// to the end: noise at snrDb against the wanted signal's power.
struct Beside {
    bool mfsk = true;
    double baud = 62.5; // the wanted QPSK signal's
    double station = 1350.0;
    double lead = 2.5;
    int preamble = 32;
    double ppm = 0.0; // the wanted sender's clock error
    double snrDb = 0.0;
    double offset = -45.0;
    double levelDb = 0.0;
    double start = 0.5;
    bool qpskOther = false;
};

std::vector<double> BesideOne(const Beside &b, unsigned seed)
{
    kalvitest::SignalShape w;
    w.carrier = b.station;
    w.amplitude = 1500.0;
    w.leadSeconds = b.lead;
    w.tailSeconds = 1.5;
    w.preambleBits = b.preamble;
    w.clockPpm = b.ppm;
    w.startPhase = 0.1 * seed;
    w.baud = b.mfsk ? 15.625 : b.baud;
    std::vector<double> audio;
    if (b.mfsk) {
        w.postambleBits = 120;
        audio = kalvitest::Mfsk16Signal(kalvitest::kWantedText, w);
    } else {
        audio = kalvitest::QpskSignal(kalvitest::kWantedText, false, w);
    }
    const double power = kalvitest::OverPower(audio, w);
    kalvitest::SignalShape n;
    n.carrier = b.station + b.offset;
    n.leadSeconds = b.start;
    n.tailSeconds = 0.0;
    n.startPhase = 0.7 * seed;
    n.preambleBits = 32;
    std::string text;
    std::vector<double> other;
    do {
        text += kalvitest::kBandTexts[seed % 4];
        other = b.qpskOther ? kalvitest::QpskSignal(text, false, n) : kalvitest::BpskSignal(text, n);
    } while (other.size() < audio.size());
    other.resize(audio.size());
    const double own =
        kalvitest::MeanSquare(other, static_cast<size_t>(b.start * kalvitest::kRate), other.size());
    const double gain = std::sqrt(power / own * std::pow(10.0, b.levelDb / 10.0));
    for (size_t i = 0; i < audio.size(); i++)
        audio[i] += gain * other[i];
    kalvitest::AddNoise(audio, power, b.snrDb, seed);
    return audio;
}

// What one QPSK channel prints, clicked at `clicked` at `baud`, squelch
// `squelch`, AFC on, with 4 s of silence after the recording.
std::string ReadQpsk(const std::vector<double> &audio, double baud, double clicked, int squelch)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(10, clicked, baud, 170.0, 1);
    rx.Feed(audio.data(), audio.size());
    const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

// The window's and kalvi-rx's readings of several recordings side by side:
// where the window read worse, the pooled CER of each, and any neighbour's
// text either printed.
struct SideBySide {
    double window = 0.0, library = 0.0;
    int n = 0;
    std::string apart, printed;

    void Add(const std::string &name, const std::string &w, const std::string &l)
    {
        const double cw = kalvitest::AlignedCer(kalvitest::kWantedText, w);
        const double cl = kalvitest::AlignedCer(kalvitest::kWantedText, l);
        window += cw;
        library += cl;
        n++;
        if (cw > cl + 0.01)
            apart += name + ": window " + std::to_string(cw) + ", kalvi-rx " + std::to_string(cl) + "\n";
        for (const std::string &t : {w, l})
            if (kalvitest::BandTextPrinted(t))
                printed += t + "\n";
    }

    void Expect(double most) const
    {
        EXPECT_EQ(apart, "");
        EXPECT_LE(window / n, library / n + 0.005);
        EXPECT_LE(window / n, most);
        EXPECT_EQ(printed, "");
    }
};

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

TEST(RxWindowAlike, Mfsk16ClickedAboveItsLowestToneBesideAPskStationReadsAsWithTheSquelchOpen)
{
    // MFSK16 clicked 16 Hz above its lowest tone, a BPSK31 or QPSK31
    // station 9 dB stronger 45 Hz below the tones from before the over:
    // the frequency control that brings the tones in ran only once the
    // window's squelch had opened, and the window read whole overs a tone
    // off (23 % against kalvi-rx's 7 %, 12-14 % against 0) where kalvi-rx,
    // its squelch open, caught them. The squelch gates what is printed,
    // not what is caught: the window reads each recording as kalvi-rx does.
    SideBySide side;
    for (bool qpsk : {false, true})
        for (unsigned seed = 9900u; seed < 9908u; seed++) {
            Beside b;
            b.lead = 2.2 + 0.3 * (seed % 3);
            b.preamble = 24 + 8 * static_cast<int>(seed % 3);
            b.snrDb = -2.0;
            b.levelDb = 9.0;
            b.start = 0.5 + seed % 2;
            b.qpskOther = qpsk;
            const std::vector<double> audio = BesideOne(b, seed);
            const double click = b.station + 16.0;
            const std::string w = kalvitest::ReadRecording(audio, 8, click, kWindowSquelch, 1);
            const std::string l = kalvitest::ReadRecording(audio, 8, click, 0, 1);
            side.Add((qpsk ? "QPSK31 seed " : "BPSK31 seed ") + std::to_string(seed), w, l);
        }
    side.Expect(0.08);
}

TEST(RxWindowAlike, Qpsk63ClickedOffBesideAStationComingOnReadsAsWithTheSquelchOpen)
{
    // QPSK63 from a sender whose clock is 150 ppm off, clicked 19 Hz off
    // it, a QPSK31 station 6 dB stronger 65 Hz away on the other side
    // coming on just before the over: the decoder's symbol clock, which had
    // followed the band while the window's squelch was shut, started again
    // when it opened, in the over's short idle, and the window lost the
    // over (printed nothing) that kalvi-rx, its squelch open, read within
    // 6 %. The squelch gates what is printed, not the decoder's timing.
    SideBySide side;
    for (double click : {19.0, -19.0})
        for (double ppm : {-150.0, 150.0})
            for (unsigned seed = 9980u; seed < 9986u; seed++) {
                Beside b;
                b.mfsk = false;
                b.lead = 2.8;
                b.preamble = 16 + 8 * static_cast<int>(seed % 4);
                b.ppm = ppm;
                b.snrDb = 3.0;
                b.offset = click > 0.0 ? -65.0 : 65.0;
                b.levelDb = 6.0;
                b.start = 2.6;
                b.qpskOther = true;
                const std::vector<double> audio = BesideOne(b, seed);
                const std::string w = ReadQpsk(audio, 62.5, b.station + click, kWindowSquelch);
                const std::string l = ReadQpsk(audio, 62.5, b.station + click, 0);
                side.Add("click " + std::to_string(static_cast<int>(click)) + " ppm " +
                             std::to_string(static_cast<int>(ppm)) + " seed " + std::to_string(seed),
                         w, l);
            }
    side.Expect(0.05);
}
