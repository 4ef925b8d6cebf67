// Receive benchmarks, run by hand: build/bin/bench_kalvi64_rx
//
// "kalvi-rx" in these tables reads with the squelch open, as orvtool
// kalvi-rx --sq 0 does (by default it keeps the window's squelch level and
// reads as "the window" does).
//
// 1. Character error rate against SNR in 2500 Hz (white Gaussian noise)
//    for BPSK31 and RTTY 45.45 Bd / 170 Hz (-16 to 0 dB, each on
//    frequency, 20 Hz off and with the sender's clock +-1000 ppm off) and
//    for MFSK16 (-20 to -4 dB, on frequency, half a tone spacing off and
//    with the sender's clock 1000 ppm off): the modulator's transmission
//    through noise into a receive channel (squelch always open, AFC on).
//    Some text leads so that the AFC and clock can settle (a few seconds,
//    75 s for MFSK, whose AFC and clock are slower); the CER counts the
//    measured text only (at least 300 characters per point), aligned within
//    the received text. Printed: the CER table, the lowest SNR at or below
//    1 % and the lowest from which every point is. Each table with the AFC
//    on, then off.
// 1b. "qpsk": QPSK31's CER against SNR, -14 to -8 dB in half decibels,
//    pooled over 24 seeded recordings a point: a standard signal built
//    from the mode's definition and the modulator's on frequency, the
//    modulator's half a tone (its symbol rate) and 1000 ppm off, each with
//    the AFC on and off; the 1 % point is the SNR from which every point is
//    at or below 1 %.
// 2. Characters lost at the start of a transmission 0, 10 and 20 Hz off
//    ("start").
// 2b. Character error rate against the offset of the signal from the
//    receiver's carrier, 0 to 25 Hz both ways, clean and at 0 dB, for
//    BPSK31, QPSK31 (a standard QPSK signal built from the mode's
//    definition), MFSK16 and RTTY, AFC on ("offset").
// 3. Seconds of audio decoded per second of processor time for one channel
//    per mode (MFSK also with 8 tones).
// 4. BPSK31 as another station sends it (a standard BPSK31 signal built
//    from the mode's definition, 3 s of noise before it and 2 s after),
//    on frequency and 10 Hz off, -5 to -9 dB over 66 seeds, the squelch
//    open and at its default: the runs that lose the first word, the runs
//    that print something before or after the text, and the pooled CER; then minutes of noise alone: how far
//    the carrier moved ("bpsk-noise").
// 5. BPSK31's 1 % point (the modulator's transmission) in half-decibel
//    steps, the CER pooled over eight seeds a step and the crossing
//    interpolated, AFC on and off ("bpsk-1pct").
// 6. QPSK31 (a standard signal) clicked off frequency at -10 and -5 dB: CER
//    at 0, +-10 and +-25 Hz over six recordings each, as orvtool kalvi-rx
//    reads (squelch open) and as the window reads (squelch at its default)
//    ("qpsk-off"); and QPSK125 up to 20 Hz off, clean, at 3 and at 0 dB,
//    in the first second of a recording and after 3.5 s: in how many of
//    six recordings the first call is read whole ("qpsk125"; QPSK63 likewise,
//    "qpsk63").
// 6b. QPSK31 and QPSK63 overs that start with 0, 4 or 16 bits of idle,
//    after silence or noise, clicked on frequency and 4 Hz off, clean to
//    -3 dB: the recordings of 24 (the lead, the carrier's starting phase and
//    the sender's clock vary) that lose the first words, as kalvi-rx and as
//    the window read ("qpsk-start").
// 7. BPSK31's first word from the start of the signal (2 s of noise before
//    it), another station's signal and our modulator's, 0 and +-3 Hz off,
//    -4 to -9 dB, 24 recordings a line, as kalvi-rx and as the window read
//    ("bpsk-first").
// 8. BPSK31 beside a second BPSK31 station 30 to 100 Hz away, as strong or
//    6 and 10 dB stronger, its symbols in step with the wanted ones and
//    half a symbol apart, clean, at 0 and -5 dB, AFC on and off: the
//    wanted text's CER, that of its part sent after the neighbour's over,
//    and whether the neighbour's text was printed ("bpsk-neighbour").
// 9. Busy bands: the clicked station at -5 dB among others (ten BPSK31
//    stations 45-50 Hz apart, 0 to +5 dB over it; equal neighbours on both
//    sides 30 Hz away; +6 dB ones 50 Hz away; one +6 dB or equal 30 Hz
//    away; one drifting through its frequency), as kalvi-rx reads with the
//    AFC on and off and as the window reads, over several recordings:
//    BPSK31 ("bpsk-busy"), QPSK31 and QPSK63 beside an equal QPSK or
//    BPSK31 station ("qpsk-busy").
// 9b. A BPSK31 station 6 or 10 dB stronger 40-75 Hz from the clicked one
//    that comes on 6-9 s into its over, or goes off 8-11 s in, clean, at
//    0 and at -5 dB, against the over alone, read as in 9: BPSK31, and
//    QPSK31 beside a station 6 or 10 dB stronger 40-50 Hz away, also on
//    the air all through its over ("bpsk-midover").
// 10. RTTY 45.45 Bd / 170 Hz at 0 dB beside a BPSK31 station outside its
//    tone pair or between its tones, an RTTY station 200-250 Hz away (also
//    at -5 dB), or two 10 dB stronger 300 Hz either side, as kalvi-rx
//    reads with the AFC on and off and as the window reads ("rtty-busy").
// 11. MFSK16 at -5 dB beside another MFSK16 station 270-300 Hz away (its
//    lowest tone from ours), as strong or 6 dB stronger, and beside a
//    BPSK31 station 30 Hz outside its tones or among them (one 10 dB
//    stronger 35-40 Hz outside, also one that comes on in the first
//    second, in the over's idle or in its data, or goes off in the middle
//    of it), as kalvi-rx reads with the AFC on and off and as the window
//    reads ("mfsk-busy").
// 12. Noise alone at the default squelch, AFC on, as the window reads:
//    the characters each mode prints in each of four 300 s recordings
//    ("noise").
// 13. Clicks off frequency among neighbours: BPSK31, QPSK31 and QPSK63 at
//    -5 dB clicked 10-20 Hz off with equal BPSK31 stations 50-60 Hz from
//    them (QPSK31 also 13, 17 and 18 Hz above, near half its symbol rate;
//    BPSK31 also 12 Hz either way with the station beyond the click 60 Hz off,
//    and 14 Hz above and 15 Hz below, on one of its idle lines;
//    QPSK63 also 10 Hz above with the stations 60 Hz below and 50 Hz above),
//    MFSK16 clicked 12-15 Hz off with BPSK31 stations 45 Hz outside its
//    tones and 12-20 Hz above its lowest tone with them 50-60 Hz outside,
//    and each click on the station alone, read as in 9 ("click-off").
// 14. A clean BPSK31 over with 32 reversals of preamble after digital
//    silence and after band noise, clicked up to 18 Hz off ("silence").
// 15. Short RTTY overs ("TU", "QRZ?", "R R", "TU K") after silence or
//    noise, clean down to -5 dB: the recordings of 16 that print the over
//    whole as the window reads and as kalvi-rx reads ("rtty-short").
// 16. Clicks off the station over geometries drawn at random from seeds no
//    test uses, through the library as kalvi-rx and the window read it
//    ("random"; rx_random_bench.cpp says how they are drawn and judged).
// 17. The same over close neighbours (25-50 Hz, on the air first or coming
//    on mid-over), each reading also against the AFC off ("random-near").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/mode_names.h"
#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_bench_common.h"
#include "rx_random_bench.h"
#include "rx_signal.h"
#include "rx_signal_busy.h"
#include "rx_signal_mfsk.h"
#include "rx_signal_qpsk.h"

namespace
{

using kalvitest::AlignedCer;

using Clock = std::chrono::steady_clock;

const std::string kBpskText =
    "The quick brown fox jumps over the lazy dog 0123456789. CQ CQ DE EA4XYZ EA4XYZ PSE K. "
    "Name Juan, QTH Madrid, rig 100 W into a dipole. Thanks for the QSO, 73 and good DX! "
    "RST 599 599. The quick brown fox jumps over the lazy dog again, 9876543210. "
    "QRZ? de EA4XYZ, hw cpy? BTU. Sri, QRM here; pse rpt ur call. Tnx fer call. SK\n";
const std::string kRttyText =
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789. CQ CQ DE EA4XYZ EA4XYZ PSE K. "
    "NAME JUAN, QTH MADRID, RIG 100 W INTO A DIPOLE. THANKS FOR THE QSO, 73 AND GOOD DX. "
    "RST 599 599. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AGAIN, 9876543210. "
    "QRZ? DE EA4XYZ, HW CPY? BTU. SRI, QRM HERE; PSE RPT UR CALL. TNX FER CALL. SK\n";
const std::string kBpskWarmUp = "vvv vvv vvv vvv vvv vvv vvv de ea4xyz\n";
const std::string kTrail = " 73 73 73\n";
// The coded modes get about 75 s of lead text, so that their tables stay
// comparable with earlier runs (their AFC and clock once took a minute or
// so to settle half a tone off).
const std::string kCodedWarmUp = [] {
    std::string w;
    for (int i = 0; i < 12; i++)
        w += "vvv vvv vvv de ea4xyz\n";
    return w;
}();
const std::string kRttyWarmUp = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY DE EA4XYZ\n";

struct Variant {
    const char *name;
    double offset; // Hz
    double ppm;
};
const Variant kKeyingVariants[] = {{"on frequency", 0.0, 0.0},
                                   {"20 Hz off", 20.0, 0.0},
                                   {"+1000 ppm", 0.0, 1000.0},
                                   {"-1000 ppm", 0.0, -1000.0}};
const Variant kQpskVariants[] = {
    {"on frequency", 0.0, 0.0}, {"15.6 Hz off", 15.625, 0.0}, {"+1000 ppm", 0.0, 1000.0}};
const Variant kMfskVariants[] = {
    {"on frequency", 0.0, 0.0}, {"7.8 Hz off", 7.8125, 0.0}, {"+1000 ppm", 0.0, 1000.0}};

struct ModeRun {
    const char *name;
    int mode;
    double speed; // 0: the mode's own
    const std::string *warmUp;
    const std::string *text;
    const Variant *variants;
    int variantCount;
    int lowest, highest; // SNR range, dB
};

double RunPoint(const ModeRun &m, const Variant &v, double snr, unsigned seed, int afc)
{
    kalvitest::SignalShape s;
    s.carrier = 1750.0 + v.offset;
    s.clockPpm = v.ppm;
    s.baud = m.speed;
    s.leadSeconds = 1.0;
    s.amplitude = 8000.0;
    // What follows the text lets the coded modes' last characters out of
    // their decoders before the carrier drops.
    std::vector<double> audio = kalvitest::Transmit(m.mode, *m.warmUp + *m.text + kTrail, 170.0, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    const double power = kalvitest::MeanSquare(audio, lead, end);
    kalvitest::AddNoise(audio, power, snr, seed);
    CRxStandalone rx;
    rx.Open(m.mode, 1750.0, m.speed, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    return AlignedCer(*m.text, rx.TakeText());
}

void CerTable(const ModeRun &m, int afc)
{
    const int lowest = m.lowest;
    const int points = m.highest - lowest + 1;
    std::printf("\n%s, AFC %s: character error rate (%zu characters a point) against SNR in 2500 Hz\n",
                m.name, afc ? "on" : "off", m.text->size());
    std::printf("%-14s", "SNR dB");
    for (int p = 0; p < points; p++)
        std::printf("%6d", lowest + p);
    std::printf("   1%% CER: first   all above\n");
    for (int vi = 0; vi < m.variantCount; vi++) {
        const Variant &v = m.variants[vi];
        std::vector<double> cer(points);
        std::vector<std::thread> workers;
        const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < threads; t++) {
            workers.emplace_back([&, t] {
                for (int p = static_cast<int>(t); p < points; p += static_cast<int>(threads))
                    cer[p] = RunPoint(m, v, lowest + p, 1000u + static_cast<unsigned>(p), afc);
            });
        }
        for (std::thread &w : workers)
            w.join();
        std::printf("%-14s", v.name);
        for (double c : cer)
            std::printf("%6.1f", 100.0 * c);
        // The first SNR at or below 1 %, and the one from which every point
        // is (a single stray point above shows as a gap between the two).
        int first = 0;
        while (first < points && cer[first] > 0.01)
            first++;
        int from = points;
        while (from > 0 && cer[from - 1] <= 0.01)
            from--;
        const auto print = [&](int p) {
            if (p < points)
                std::printf("%8d dB", lowest + p);
            else
                std::printf("%11s", "none");
        };
        std::printf(" ");
        print(first);
        print(from);
        std::printf("\n");
    }
    std::printf("(CER in percent)\n");
}

// QPSK31's character error rate against SNR pooled over 24 seeded
// recordings a point, in half decibels: another station's standard signal
// and our modulator's, on frequency, and ours half a tone and 1000 ppm off,
// each with the AFC on and off.
void QpskPooledTable()
{
    // Enough recordings a point that a burst of errors on one file in
    // several (a carrier thrown off the signal for a while) shows.
    constexpr int kSeeds = 24;
    const double lo = -14.0, step = 0.5;
    const int points = 13;
    std::printf("\nQPSK31, CER against SNR in 2500 Hz, pooled over %d recordings of %zu characters a point\n",
                kSeeds, kBpskText.size());
    char head[64];
    std::snprintf(head, sizeof head, "%-40s", "SNR dB");
    kalvibench::PrintPooledHeader(head, points, lo, step);
    struct Row {
        const char *name;
        bool standard; // another station's signal, else our modulator's
        Variant v;
    };
    const Row rows[] = {{"standard signal, on frequency", true, kQpskVariants[0]},
                        {"ours, on frequency", false, kQpskVariants[0]},
                        {"ours, 15.6 Hz off", false, kQpskVariants[1]},
                        {"ours, +1000 ppm", false, kQpskVariants[2]}};
    for (const Row &r : rows) {
        for (int afc : {1, 0}) {
            std::vector<double> cer(points * kSeeds);
            kalvibench::Parallel(points * kSeeds, 4u, [&](int i) {
                kalvitest::SignalShape s;
                s.carrier = 1750.0 + r.v.offset;
                s.clockPpm = r.v.ppm;
                s.leadSeconds = 1.0;
                std::vector<double> audio =
                    r.standard ? kalvitest::QpskSignal(kBpskWarmUp + kBpskText + kTrail, false, s)
                               : kalvitest::Transmit(10, kCodedWarmUp + kBpskText + kTrail, 170.0, s);
                const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
                const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
                kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, end), lo + (i / kSeeds) * step,
                                    12000u + static_cast<unsigned>(i));
                CRxStandalone rx;
                rx.Open(10, 1750.0, 31.25, 170.0, afc);
                rx.Feed(audio.data(), audio.size());
                cer[i] = AlignedCer(kBpskText, rx.TakeText());
            });
            char name[64];
            std::snprintf(name, sizeof name, "%s, AFC %s", r.name, afc ? "on" : "off");
            char label[64];
            std::snprintf(label, sizeof label, "%-40s", name);
            kalvibench::PrintPooledRow(label, cer, kSeeds, lo, step);
        }
    }
    std::printf("(CER in percent)\n");
}

// Characters of a short transmission lost at its start (the receiver
// opened half a second before it, clean signal), per mode and offset.
void StartLoss()
{
    std::printf("\nCharacters lost at the start of a transmission (clean, AFC on), by offset:\n");
    std::printf("  %-9s %6s %6s %6s %6s %6s\n", "mode", "0 Hz", "+10", "-10", "+20", "-20");
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    for (int mode = 0; mode < kModeCount; mode++) {
        std::printf("  %-9s", g_tModeNames[mode]);
        for (double offset : {0.0, 10.0, -10.0, 20.0, -20.0}) {
            kalvitest::SignalShape s;
            s.carrier = 1750.0 + offset;
            s.baud = 0.0;
            s.leadSeconds = 0.5;
            const std::vector<double> audio = kalvitest::Transmit(mode, text, 170.0, s);
            CRxStandalone rx;
            rx.Open(mode, 1750.0, 0.0, 170.0, 1);
            rx.Feed(audio.data(), audio.size());
            const std::vector<double> flush(4 * static_cast<size_t>(kalvitest::kRate), 0.0);
            rx.Feed(flush.data(), flush.size());
            const std::string got = rx.TakeText();
            size_t lost = 0;
            while (lost < text.size() && got.find(text.substr(lost)) == std::string::npos)
                lost++;
            std::printf(" %6zu", lost);
        }
        std::printf("\n");
    }
}

void OffsetTable()
{
    struct Line {
        const char *name;
        int mode;
        double speed;
        const std::string *text;
    };
    const Line lines[] = {{"BPSK31", 3, 31.25, &kBpskText},
                          {"QPSK31", 10, 31.25, &kBpskText},
                          {"MFSK16", 8, 15.625, &kBpskText},
                          {"RTTY", 6, 45.45, &kRttyText}};
    std::vector<kalvibench::OffsetRow> rows;
    for (const Line &l : lines) {
        for (double snr : {99.0, 0.0}) {
            char label[32];
            std::snprintf(label, sizeof label, "  %-10s %5s", l.name, snr > 90.0 ? "clean" : "0 dB");
            rows.push_back({label, [l, snr](double offset, int i) {
                                kalvitest::SignalShape s;
                                s.carrier = 1000.0 + offset;
                                s.baud = l.speed;
                                s.leadSeconds = 0.5;
                                std::vector<double> audio =
                                    l.mode == 10 ? kalvitest::QpskSignal(*l.text + kTrail, false, s)
                                                 : kalvitest::Transmit(l.mode, *l.text + kTrail, 170.0, s);
                                const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
                                if (snr < 90.0)
                                    kalvitest::AddNoise(
                                        audio, kalvitest::MeanSquare(audio, lead, audio.size() - lead), snr,
                                        500u + static_cast<unsigned>(i));
                                CRxStandalone rx;
                                rx.Open(l.mode, 1000.0, l.speed, 170.0, 1);
                                rx.Feed(audio.data(), audio.size());
                                return AlignedCer(*l.text, rx.TakeText());
                            }});
        }
    }
    char head[32];
    std::snprintf(head, sizeof head, "  %-10s %5s", "mode", "SNR");
    kalvibench::OffsetTable("\nCharacter error rate (percent) against the offset from the carrier, AFC on:\n",
                            head, {0, 2, 4, 5, 10, 15, 20, 25, -2, -4, -5, -10, -15, -20, -25}, rows, 4u, "");
}

void Throughput()
{
    std::printf("\nOne channel, seconds of audio decoded per second (noisy signal, 60 s):\n");
    struct Line {
        const char *name;
        int mode;
        double speed;
    };
    std::vector<Line> lines;
    for (int mode = 0; mode < kModeCount; mode++)
        lines.push_back({g_tModeNames[mode], mode, 0.0});
    lines.push_back({"mfsk-U 8", 8, 31.25});
    for (const Line &l : lines) {
        kalvitest::SignalShape s;
        s.baud = l.speed;
        std::string text;
        while (text.size() < 400)
            text += "CQ CQ DE EA4XYZ PSE K ";
        std::vector<double> audio = kalvitest::Transmit(l.mode, text, 170.0, s);
        audio.resize(static_cast<size_t>(60 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(audio, 8000.0 * 8000.0 / 2.0, 0.0, 77);
        CRxStandalone rx;
        rx.Open(l.mode, 1750.0, l.speed, 170.0, 1);
        const auto t0 = Clock::now();
        rx.Feed(audio.data(), audio.size());
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("  %-9s %8.0f x real time\n", l.name, 60.0 / secs);
    }
}

// Runs fn(i) for i in [0, n) on two threads.
template <typename Fn> void OnTwoThreads(int n, Fn fn)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; t++) {
        workers.emplace_back([&, t] {
            for (int i = t; i < n; i += 2)
                fn(i);
        });
    }
    for (std::thread &w : workers)
        w.join();
}

void BpskInNoise()
{
    const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n";
    constexpr int kSeeds = 66;
    std::printf(
        "\nBPSK31 (standard signal) with 3 s of noise before it and 2 s after, %d seeds a line, AFC on:\n",
        kSeeds);
    std::printf("(squelch 0: open, as orvtool kalvi-rx reads; 300: the default, as the window reads)\n");
    std::printf("  %-7s %-8s %5s %16s %14s %13s %8s\n", "squelch", "offset", "SNR", "first word lost",
                "stray before", "stray after", "CER %");
    for (int squelch : {0, 300})
        for (double offset : {0.0, 10.0, -10.0}) {
            for (double snr : {-5.0, -6.0, -7.0, -8.0, -9.0}) {
                std::vector<int> lost(kSeeds), before(kSeeds), after(kSeeds);
                std::vector<double> cer(kSeeds);
                OnTwoThreads(kSeeds, [&](int i) {
                    kalvitest::SignalShape s;
                    s.carrier = 1000.0 + offset;
                    s.leadSeconds = 3.0;
                    s.tailSeconds = 2.0;
                    std::vector<double> audio = kalvitest::BpskSignal(text, s);
                    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
                    const size_t tail = static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
                    kalvitest::AddNoise(audio, kalvitest::MeanSquare(audio, lead, audio.size() - tail), snr,
                                        7000u + static_cast<unsigned>(i));
                    CRxStandalone rx;
                    rx.Open(3, 1000.0, 0.0, 170.0, 1);
                    rx.m_Rx.m_SQLevel = squelch;
                    rx.Feed(audio.data(), audio.size());
                    const std::string got = rx.TakeText();
                    const kalvitest::Stretch st = kalvitest::AlignedStretch(text, got);
                    lost[i] = got.find("THE QUICK") == std::string::npos;
                    before[i] = st.begin > 0;
                    after[i] = st.end < got.size();
                    cer[i] = static_cast<double>(st.distance) / text.size();
                });
                const auto count = [](const std::vector<int> &v) {
                    return std::count(v.begin(), v.end(), 1);
                };
                double pooled = 0.0;
                for (double c : cer)
                    pooled += c / kSeeds;
                std::printf("  %7d %+6.0f Hz %5.0f %16ld %14ld %13ld %8.2f\n", squelch, offset, snr,
                            count(lost), count(before), count(after), 100.0 * pooled);
            }
        }
    constexpr int kMinutes = 4;
    constexpr double kSeconds = 300.0;
    std::printf("\nNoise alone, %d x %.0f s, AFC on: the farthest the carrier moved from 1000 Hz\n", kMinutes,
                kSeconds);
    std::vector<double> farthest(kMinutes);
    std::vector<int> moves(kMinutes);
    OnTwoThreads(kMinutes, [&](int i) {
        std::vector<double> noise(static_cast<size_t>(kSeconds * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, 9100u + static_cast<unsigned>(i));
        CRxStandalone rx;
        rx.Open(3, 1000.0, 0.0, 170.0, 1);
        double last = 1000.0;
        for (size_t at = 0; at < noise.size(); at += CRxStandalone::kBlockSize) {
            rx.Feed(noise.data() + at, std::min<size_t>(CRxStandalone::kBlockSize, noise.size() - at));
            const double c = rx.m_Rx.m_pDem->m_Carrier;
            farthest[i] = std::max(farthest[i], std::fabs(c - 1000.0));
            moves[i] += std::fabs(c - last) > 1.0;
            last = c;
        }
    });
    for (int i = 0; i < kMinutes; i++)
        std::printf("  seed %d: %.1f Hz, %d moves over 1 Hz\n", i, farthest[i], moves[i]);
}

// The receive channel as orvtool kalvi-rx reads (squelch 0: open) or as
// the window does (its default squelch), AFC on, with two seconds of
// silence after the recording.
std::string ReadAs(int mode, double speed, int squelch, const std::vector<double> &audio, double carrier)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, carrier, speed, 170.0, 1);
    rx.Feed(audio.data(), audio.size());
    const std::vector<double> flush(2 * static_cast<size_t>(kalvitest::kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

// Another station's signal after 'lead' seconds of noise, noise over all of
// it at snr (dB in 2500 Hz, against the signal's own power).
std::vector<double> AfterNoise(std::vector<double> signal, double lead, double snr, unsigned seed)
{
    const double power = kalvitest::MeanSquare(signal, 0, signal.size());
    signal.insert(signal.begin(), static_cast<size_t>(lead * kalvitest::kRate), 0.0);
    signal.insert(signal.end(), static_cast<size_t>(1.0 * kalvitest::kRate), 0.0);
    kalvitest::AddNoise(signal, power, snr, seed);
    return signal;
}

void QpskOffFrequency()
{
    constexpr int kSeeds = 6;
    const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n";
    const std::string over = text + text + text;
    const double offsets[] = {0.0, 10.0, -10.0, 25.0, -25.0};
    std::printf("\nQPSK31 (standard signal) clicked off frequency, 1 s of noise before it, CER %% over %d "
                "recordings (mean, worst):\n",
                kSeeds);
    std::printf("  %-7s %5s", "squelch", "SNR");
    for (double o : offsets)
        std::printf("  %+5.0f Hz     ", o);
    std::printf("\n");
    for (int squelch : {0, 300}) {
        for (double snr : {-10.0, -5.0}) {
            std::vector<double> cer(std::size(offsets) * kSeeds);
            kalvibench::Parallel(static_cast<int>(cer.size()), 4u, [&](int i) {
                kalvitest::SignalShape s;
                s.carrier = 1000.0 + offsets[i / kSeeds];
                s.leadSeconds = s.tailSeconds = 0.0;
                const std::vector<double> audio = AfterNoise(kalvitest::QpskSignal(over, false, s), 1.0, snr,
                                                             6100u + static_cast<unsigned>(i % kSeeds));
                cer[i] = AlignedCer(over, ReadAs(10, 31.25, squelch, audio, 1000.0));
            });
            std::printf("  %7d %5.0f", squelch, snr);
            for (size_t o = 0; o < std::size(offsets); o++) {
                double mean = 0.0, worst = 0.0;
                for (int k = 0; k < kSeeds; k++) {
                    mean += cer[o * kSeeds + k] / kSeeds;
                    worst = std::max(worst, cer[o * kSeeds + k]);
                }
                std::printf("  %5.1f %5.1f  ", 100.0 * mean, 100.0 * worst);
            }
            std::printf("\n");
        }
    }
}

void QpskFastOffsets(double baud)
{
    // The first call of an over read whole, by offset: a standard signal
    // after some silence or noise, clean and in noise, as kalvi-rx reads
    // (squelch open) and as the window does (squelch at its default). A
    // signal in the first second of a recording comes while the AFC still
    // waits after the receiver started (as kalvi-rx and digi-rx read a file
    // that starts with the signal); one after 3.5 s comes to a receiver
    // that runs. The lead varies a little from one recording to the next,
    // and with it the signal's timing against the receive blocks.
    constexpr int kRecordings = 6;
    const std::string call = "CQ CQ DE EA0ABC EA0ABC";
    const std::string text =
        call + " EA0ABC PSE K\nThe quick brown fox jumps over the lazy dog 0123456789.\n";
    const double offsets[] = {0, 4, -4, 8, -8, 10, -10, 12, -12, 15, -15, 20, -20};
    std::printf(
        "\nQPSK%.0f (standard signal): recordings of %d that read the first call whole, by offset (Hz)\n",
        baud > 100.0 ? 125.0 : 63.0, kRecordings);
    std::printf("  %-6s %-7s %-5s", "SNR", "squelch", "lead");
    for (double o : offsets)
        std::printf("%+5.0f", o);
    std::printf("\n");
    for (double snr : {99.0, 3.0, 0.0}) {
        for (int squelch : {0, 300}) {
            for (double leadFrom : {0.3, 3.5}) {
                std::vector<int> whole(std::size(offsets) * kRecordings);
                kalvibench::Parallel(static_cast<int>(whole.size()), 2u, [&](int i) {
                    const int k = i % kRecordings;
                    kalvitest::SignalShape s;
                    s.carrier = 1000.0 + offsets[i / kRecordings];
                    s.baud = baud;
                    s.leadSeconds = s.tailSeconds = 0.0;
                    const double lead = leadFrom + 0.137 * k;
                    std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
                    if (snr < 90.0) {
                        audio = AfterNoise(std::move(audio), lead, snr, 7300u + static_cast<unsigned>(k));
                    } else {
                        audio.insert(audio.begin(), static_cast<size_t>(lead * kalvitest::kRate), 0.0);
                        audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
                    }
                    whole[i] = ReadAs(10, baud, squelch, audio, 1000.0).find(call) != std::string::npos;
                });
                if (snr < 90.0)
                    std::printf("  %3.0f dB %-7d %3.1f s", snr, squelch, leadFrom);
                else
                    std::printf("  %-6s %-7d %3.1f s", "clean", squelch, leadFrom);
                for (size_t o = 0; o < std::size(offsets); o++) {
                    int n = 0;
                    for (int k = 0; k < kRecordings; k++)
                        n += whole[o * kRecordings + k];
                    std::printf("%5d", n);
                }
                std::printf("\n");
            }
        }
    }
}

// QPSK's first words from an over that starts with little or no idle:
// another station's standard signal after a lead of silence or noise whose
// length (and with it where the signal starts within a symbol and within a
// receive block), the carrier's starting phase and the sender's clock
// (+-300 ppm) vary from one recording to the next; as kalvi-rx reads
// (squelch open) and as the window does (squelch at its default).
void QpskShortStart()
{
    constexpr int kRecordings = 24;
    const std::string text =
        "cq cq cq de ea4xyz ea4xyz pse k\nThe quick brown fox jumps over the lazy dog.\n";
    const std::string first = "cq cq cq de";
    std::printf("\nQPSK's first words from an over with a short idle: recordings of %d that lose or garble "
                "\"%s\" (kalvi-rx / window)\n",
                kRecordings, first.c_str());
    const double snrs[] = {99.0, 10.0, 3.0, 0.0, -3.0};
    std::printf("  %-6s %-8s %-7s %6s", "speed", "idle", "before", "offset");
    for (double snr : snrs) {
        if (snr > 90.0)
            std::printf("  %9s", "clean");
        else
            std::printf("  %6.0f dB", snr);
    }
    std::printf("\n");
    for (double baud : {31.25, 62.5}) {
        for (int idle : {0, 4, 16}) {
            for (int noiseBefore : {0, 1}) {
                for (double offset : {0.0, 4.0, -4.0}) {
                    std::printf("  QPSK%-2.0f %3d bits %-7s %+4.0f Hz", baud < 40 ? 31.0 : 63.0, idle,
                                noiseBefore ? "noise" : "silence", offset);
                    for (double snr : snrs) {
                        std::vector<int> lost(2 * kRecordings);
                        kalvibench::Parallel(2 * kRecordings, 4u, [&](int i) {
                            const int k = i / 2;
                            unsigned r = 2654435761u * static_cast<unsigned>(k + 1) + 977u;
                            const auto draw = [&r] {
                                r = r * 1664525u + 1013904223u;
                                return (r >> 8) / 16777216.0;
                            };
                            kalvitest::SignalShape s;
                            s.carrier = 1000.0 + offset;
                            s.baud = baud;
                            s.leadSeconds = s.tailSeconds = 0.0;
                            s.preambleBits = idle;
                            s.startPhase = 2.0 * std::numbers::pi * draw();
                            s.clockPpm = 600.0 * draw() - 300.0;
                            const double lead = 0.5 + draw();
                            std::vector<double> audio = kalvitest::QpskSignal(text, false, s);
                            const double power = kalvitest::MeanSquare(audio, 0, audio.size());
                            const size_t at = static_cast<size_t>(lead * kalvitest::kRate);
                            audio.insert(audio.begin(), at, 0.0);
                            audio.insert(audio.end(), static_cast<size_t>(kalvitest::kRate), 0.0);
                            if (snr < 90.0) {
                                std::vector<double> noise(audio.size(), 0.0);
                                kalvitest::AddNoise(noise, power, snr, 8100u + static_cast<unsigned>(k));
                                for (size_t n = noiseBefore ? 0 : at; n < audio.size(); n++)
                                    audio[n] += noise[n];
                            }
                            const std::string got = ReadAs(10, baud, i % 2 ? 300 : 0, audio, 1000.0);
                            lost[i] = got.find(first) == std::string::npos;
                        });
                        int lib = 0, win = 0;
                        for (int i = 0; i < 2 * kRecordings; i++)
                            (i % 2 ? win : lib) += lost[i];
                        std::printf("  %3d / %3d", lib, win);
                    }
                    std::printf("\n");
                }
            }
        }
    }
}

void BpskFirstWord()
{
    constexpr int kSeeds = 24;
    std::printf("\nBPSK31's first word from the start of the signal (2 s of noise before it): recordings of "
                "%d that lose or garble it\n",
                kSeeds);
    std::printf("  %-10s %-7s %7s", "signal", "squelch", "offset");
    const double snrs[] = {-4.0, -5.0, -6.0, -7.0, -8.0, -9.0};
    for (double snr : snrs)
        std::printf("%6.0f dB", snr);
    std::printf("\n");
    for (int ours : {0, 1}) {
        const std::string text =
            ours ? "cq cq de ea4xyz pse k\n" : "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n";
        for (int squelch : {0, 300}) {
            for (double offset : {0.0, 3.0, -3.0}) {
                std::printf("  %-10s %7d %+5.0f Hz", ours ? "ours" : "standard", squelch, offset);
                for (double snr : snrs) {
                    std::vector<int> lost(kSeeds);
                    kalvibench::Parallel(kSeeds, 4u, [&](int i) {
                        kalvitest::SignalShape s;
                        s.carrier = 1000.0 + offset;
                        s.leadSeconds = s.tailSeconds = 0.0;
                        const std::vector<double> signal =
                            ours ? kalvitest::Transmit(3, text, 170.0, s) : kalvitest::BpskSignal(text, s);
                        const std::string got =
                            ReadAs(3, 0.0, squelch,
                                   AfterNoise(signal, 2.0, snr, 6300u + static_cast<unsigned>(i)), 1000.0);
                        lost[i] = got.find(text.substr(0, 8)) == std::string::npos;
                    });
                    std::printf("%9ld", std::count(lost.begin(), lost.end(), 1));
                }
                std::printf("\n");
            }
        }
    }
}

// BPSK31 beside another BPSK31 station: the wanted signal's CER and, after
// a slash, the CER of what it sent once the neighbour's over had ended (a
// second on); a star marks a read that printed the neighbour's text.
void BpskNeighbour()
{
    struct Row {
        double offset, level;
    };
    const Row rows[] = {{-30, 0},  {30, 0},   {-40, 0}, {40, 0},   {-50, 0}, {50, 0},   {30, 10},
                        {-30, 10}, {40, 6},   {-40, 6}, {50, 6},   {40, 10}, {-50, 10}, {50, 10},
                        {60, 10},  {-60, 10}, {75, 10}, {-75, 10}, {100, 10}};
    const double snrs[] = {99.0, 0.0, -5.0};
    std::printf(
        "\nBPSK31 with a BPSK31 neighbour (the wanted signal clicked, AFC on and off): CER %% of the "
        "wanted text / of its part sent after the neighbour's over; * the neighbour's text printed\n");
    std::printf("  %-7s %5s %6s", "offset", "level", "lag");
    for (int afc : {1, 0})
        for (double snr : snrs) {
            char h[32];
            std::snprintf(h, sizeof h, "AFC %s %s", afc ? "on" : "off",
                          snr > 90.0   ? "clean"
                          : snr == 0.0 ? "0 dB"
                                       : "-5 dB");
            std::printf(" %16s", h);
        }
    std::printf("\n");
    for (const Row &r : rows)
        for (double lag : {0.0, 0.5}) {
            constexpr int kCells = 6;
            std::vector<std::string> cells(kCells);
            kalvibench::Parallel(kCells, 4u, [&](int i) {
                kalvitest::NeighbourCase c;
                c.offset = r.offset;
                c.levelDb = r.level;
                c.lag = lag;
                c.snrDb = snrs[i % 3];
                const std::vector<double> audio =
                    kalvitest::BpskWithNeighbour(c, 4400u + static_cast<unsigned>(i));
                CRxStandalone rx;
                rx.Open(3, kalvitest::kNeighbourWanted, 0.0, 170.0, i < 3 ? 1 : 0);
                rx.Feed(audio.data(), audio.size());
                const std::string got = rx.TakeText();
                const std::string tail = kalvitest::WantedTextAfter(kalvitest::NeighbourEnd(c) + 1.0);
                const bool neighbour = AlignedCer(kalvitest::kNeighbourText, got) < 0.5;
                char cell[32];
                std::snprintf(cell, sizeof cell, "%5.1f /%5.1f%s",
                              100.0 * AlignedCer(kalvitest::kWantedText, got), 100.0 * AlignedCer(tail, got),
                              neighbour ? "*" : " ");
                cells[i] = cell;
            });
            std::printf("  %+4.0f Hz %+3.0f dB %6.1f", r.offset, r.level, lag);
            for (const std::string &s : cells)
                std::printf(" %16s", s.c_str());
            std::printf("\n");
        }
}

// A band around the wanted station: the others' offsets (Hz), levels (dB
// over it) and drifts (Hz/s), on the air through all of its over.
kalvitest::BusyBandCase Around(std::initializer_list<kalvitest::BandStation> others, bool qpsk = false,
                               double baud = 31.25)
{
    kalvitest::BusyBandCase c;
    c.qpsk = qpsk;
    c.baud = baud;
    int i = 0;
    for (kalvitest::BandStation b : others) {
        b.seconds = 50.0;
        b.start = 0.3 + 0.37 * i;
        b.text = kalvitest::kBandTexts[i++ % 4];
        c.others.push_back(b);
    }
    return c;
}

// Another station `offset` Hz from the wanted one, `level` dB over it,
// drifting `drift` Hz/s.
kalvitest::BandStation At(double offset, double level = 0.0, double drift = 0.0, bool qpsk = false)
{
    kalvitest::BandStation b;
    b.offset = offset;
    b.levelDb = level;
    b.drift = drift;
    b.qpsk = qpsk;
    return b;
}

kalvibench::BusyRow BusyLine(const std::string &label, const kalvitest::BusyBandCase &c)
{
    return {label, c.clicked, [c](unsigned seed) { return kalvitest::BusyBand(c, seed); }};
}

std::vector<std::string> BandTexts()
{
    return {std::begin(kalvitest::kBandTexts), std::end(kalvitest::kBandTexts)};
}

void BpskBusyBand()
{
    std::vector<kalvibench::BusyRow> rows;
    for (double clicked : {790.0, 885.0, 980.0}) {
        char label[64];
        std::snprintf(label, sizeof label, "10 stations 45-50 Hz apart, at %.0f Hz", clicked);
        rows.push_back({label, clicked, [clicked](unsigned seed) {
                            kalvitest::BusyBandCase c;
                            c.clicked = clicked;
                            c.others = kalvitest::CrowdedBand(clicked, seed);
                            return kalvitest::BusyBand(c, seed);
                        }});
    }
    rows.push_back(BusyLine("equal at -30 and +30 Hz", Around({At(-30), At(30)})));
    rows.push_back(BusyLine("+6 dB at -50 and +50 Hz", Around({At(-50, 6), At(50, 6)})));
    rows.push_back(BusyLine("+6 dB at +30 Hz", Around({At(30, 6)})));
    rows.push_back(BusyLine("+6 dB at -30 Hz", Around({At(-30, 6)})));
    rows.push_back(BusyLine("equal at +30 Hz", Around({At(30)})));
    rows.push_back(BusyLine("equal from -20 Hz drifting 1 Hz/s", Around({At(-20, 0, 1.0)})));
    rows.push_back(BusyLine("equal from +40 Hz drifting -2.5 Hz/s", Around({At(40, 0, -2.5)})));
    kalvibench::BusyBandTable("BPSK31 busy band, the clicked station at -5 dB", {3, 0.0, 170.0},
                              kalvitest::kWantedText, BandTexts(), rows, 6, 9100u);
}

// A station 6 or 10 dB stronger 40-75 Hz from the clicked one that comes
// on in the middle of its over (6, 7.5 or 9 s into the recording: the
// recording's seed picks) and stays, or that is on the air from before it
// and goes off in the middle (at 8, 9.5 or 11 s), against the over alone,
// clean, at 0 and at -5 dB: BPSK31, then QPSK31 beside a BPSK31 station
// (also one on the air all through the over).
void MidOverNeighbour()
{
    constexpr double kClicked = 1000.0;
    constexpr double kStationStays = 40.0; // s: past the end of the wanted over (37.5 s)
    const double offsets[] = {40.0, -40.0, 50.0, -50.0, 60.0, -60.0, 75.0, -75.0};
    for (const bool qpsk : {false, true})
        for (const double snr : {99.0, 0.0, -5.0}) {
            std::vector<kalvibench::BusyRow> rows;
            kalvitest::MidOverCase alone;
            alone.qpsk = qpsk;
            alone.clicked = kClicked;
            alone.snrDb = snr;
            alone.until = alone.from;
            rows.push_back({"alone", kClicked,
                            [alone](unsigned seed) { return kalvitest::WithStationBetween(alone, seed); }});
            // 0 comes on, 1 goes off, 2 on the air all through (QPSK31 only).
            for (const double level : {6.0, 10.0})
                for (const int state : {0, 1, 2})
                    for (const double off : offsets) {
                        if (qpsk && std::fabs(off) > 55.0)
                            continue;
                        if (!qpsk && state == 2)
                            continue;
                        const char *const states[] = {"on from 6-9 s", "off at 8-11 s", "on all through"};
                        char label[64];
                        std::snprintf(label, sizeof label, "+%.0f dB at %+.0f Hz, %s", level, off,
                                      states[state]);
                        kalvitest::MidOverCase c = alone;
                        c.offset = off;
                        c.levelDb = level;
                        rows.push_back({label, kClicked, [c, state](unsigned seed) {
                                            kalvitest::MidOverCase k = c;
                                            const double at = 1.5 * static_cast<double>(seed % 3);
                                            k.from = state == 0 ? 6.0 + at : 0.3;
                                            k.until = state == 1 ? 8.0 + at : kStationStays;
                                            return kalvitest::WithStationBetween(k, seed);
                                        }});
                    }
            char title[128];
            std::snprintf(title, sizeof title,
                          "%s beside a BPSK31 station that comes on or goes off in the middle of the over, "
                          "the clicked station %s",
                          qpsk ? "QPSK31" : "BPSK31",
                          snr > 90.0   ? "clean"
                          : snr == 0.0 ? "at 0 dB"
                                       : "at -5 dB");
            kalvibench::BusyBandTable(title, {qpsk ? 10 : 3, qpsk ? 31.25 : 0.0, 170.0},
                                      kalvitest::kWantedText, BandTexts(), rows, 6, 9800u);
        }
}

void QpskBusyBand()
{
    for (double baud : {31.25, 62.5}) {
        // QPSK63's QPSK neighbours sit twice as far, outside its own width.
        const double k = baud / 31.25;
        const int name = baud < 40.0 ? 31 : 63;
        std::vector<kalvibench::BusyRow> rows;
        for (double off : {40.0, -40.0, 50.0, -50.0}) {
            char label[64];
            std::snprintf(label, sizeof label, "equal QPSK%d at %+.0f Hz", name, off * k);
            rows.push_back(BusyLine(label, Around({At(off * k, 0, 0, true)}, true, baud)));
        }
        for (double off : {45.0, -45.0, 50.0, -50.0}) {
            char label[64];
            std::snprintf(label, sizeof label, "equal BPSK31 at %+.0f Hz", off);
            rows.push_back(BusyLine(label, Around({At(off)}, true, baud)));
        }
        char title[96];
        std::snprintf(title, sizeof title, "QPSK%d busy band, the clicked station at -5 dB", name);
        kalvibench::BusyBandTable(title, {10, baud, 170.0}, kalvitest::kWantedText, BandTexts(), rows, 6,
                                  9200u);
    }
}

void BpskOnePercent()
{
    std::printf("\nBPSK31 (the modulator's transmission): CER pooled over 8 seeds against SNR, 1 %% point\n");
    const ModeRun m{"BPSK31", 3, 0.0, &kBpskWarmUp, &kBpskText, kKeyingVariants, 1, -13, -8};
    std::vector<double> snrs;
    for (double snr = -13.0; snr <= -8.0; snr += 0.5)
        snrs.push_back(snr);
    std::printf("  %-8s", "SNR dB");
    for (double snr : snrs)
        std::printf("%6.1f", snr);
    std::printf("   1%% point\n");
    for (int afc : {1, 0}) {
        constexpr int kSeeds = 8;
        std::vector<double> cer(snrs.size());
        OnTwoThreads(static_cast<int>(snrs.size()) * kSeeds, [&](int i) {
            const double c =
                RunPoint(m, m.variants[0], snrs[i / kSeeds], 3000u + static_cast<unsigned>(i), afc);
            static std::mutex lock;
            const std::lock_guard<std::mutex> hold(lock);
            cer[i / kSeeds] += c / kSeeds;
        });
        std::printf("  AFC %-4s", afc ? "on" : "off");
        for (double c : cer)
            std::printf("%6.2f", 100.0 * c);
        // The crossing of 1 % from above, between the last step above it and
        // the first at or below, from which on every step is.
        size_t from = snrs.size();
        while (from > 0 && cer[from - 1] <= 0.01)
            from--;
        if (from == snrs.size())
            std::printf("      none\n");
        else if (from == 0)
            std::printf("  <%6.1f dB\n", snrs[0]);
        else {
            const double a = cer[from - 1], b = cer[from];
            const double x = snrs[from - 1] + (a - 0.01) / (a - b) * (snrs[from] - snrs[from - 1]);
            std::printf("  %6.1f dB\n", x);
        }
    }
}

// RTTY 45.45 Bd / 170 Hz on a busy band: the clicked station at 0 dB
// beside a BPSK31 station outside its tone pair or between its tones, or
// an RTTY station 200-250 Hz away.
void RttyBusyBand()
{
    struct Line {
        const char *label;
        kalvitest::RttyBusyCase c;
    };
    const Line lines[] = {
        {"alone", {3, 150.0, -200.0}},
        {"BPSK31 +6 dB 65 Hz above the pair", {3, 150.0, 6.0}},
        {"BPSK31 +6 dB 65 Hz below the pair", {3, -150.0, 6.0}},
        {"BPSK31 +10 dB 65 Hz above the pair", {3, 150.0, 10.0}},
        {"BPSK31 equal between the tones", {3, 0.0, 0.0}},
        {"BPSK31 +6 dB between the tones", {3, 0.0, 6.0}},
        {"RTTY +10 dB 250 Hz above", {6, 250.0, 10.0}},
        {"RTTY +10 dB 250 Hz below", {6, -250.0, 10.0}},
        {"RTTY equal 200 Hz above", {6, 200.0, 0.0}},
        {"RTTY equal 200 Hz below", {6, -200.0, 0.0}},
        {"RTTY equal 200 Hz above -5 dB", {6, 200.0, 0.0, -5.0}},
        {"RTTY equal 200 Hz below -5 dB", {6, -200.0, 0.0, -5.0}},
        {"RTTY +10 dB 300 Hz above and below", {6, 300.0, 10.0, 0.0, 0.4, 0.0, true}},
        {"RTTY +10 dB 300 Hz above and below -5 dB", {6, 300.0, 10.0, -5.0, 0.4, 0.0, true}},
    };
    std::vector<kalvibench::BusyRow> rows;
    for (const Line &l : lines)
        rows.push_back({l.label, kalvitest::kRttyWanted,
                        [c = l.c](unsigned seed) { return kalvitest::RttyWithNeighbour(c, seed); }});
    kalvibench::BusyBandTable("RTTY 45.45 Bd / 170 Hz busy band, the clicked station at 0 dB",
                              {6, 0.0, 170.0}, kalvitest::kRttyWantedText, {kalvitest::kRttyOtherText}, rows,
                              6, 8800u);
}

// MFSK16 on a busy band: the clicked station at -5 dB beside another
// MFSK16 station beyond its tones or a BPSK31 station outside or inside them
// (offsets from its lowest tone; its highest is 234 Hz above).
void MfskBusyBand()
{
    struct Line {
        const char *label;
        bool bpsk;
        double offset, level;
        double start = -1.0; // s it comes on (below 0: before the wanted station)
        double stop = -1.0;  // s it goes off (below 0: after the wanted over)
    };
    const Line lines[] = {
        {"alone", false, 0.0, -200.0},
        {"MFSK16 equal 270 Hz above", false, 270.0, 0.0},
        {"MFSK16 equal 270 Hz below", false, -270.0, 0.0},
        {"MFSK16 +6 dB 270 Hz above", false, 270.0, 6.0},
        {"MFSK16 +6 dB 270 Hz below", false, -270.0, 6.0},
        {"MFSK16 +6 dB 300 Hz above", false, 300.0, 6.0},
        {"BPSK31 equal 30 Hz above the tones", true, 264.0, 0.0},
        {"BPSK31 equal 30 Hz below the tones", true, -30.0, 0.0},
        {"BPSK31 +6 dB 30 Hz above the tones", true, 264.0, 6.0},
        {"BPSK31 +6 dB 30 Hz below the tones", true, -30.0, 6.0},
        {"BPSK31 equal among the tones", true, 117.0, 0.0},
        {"BPSK31 +6 dB among the tones", true, 117.0, 6.0},
        {"BPSK31 +10 dB 40 Hz below the tones", true, -40.0, 10.0},
        {"BPSK31 +10 dB 40 Hz above the tones", true, 274.0, 10.0},
        {"BPSK31 +10 dB 40 Hz below, on from 3 s", true, -40.0, 10.0, 3.0},
        {"BPSK31 +10 dB 40 Hz below, on from 0.6 s", true, -40.0, 10.0, 0.6},
        {"BPSK31 +10 dB 35 Hz below, on from 6 s", true, -35.0, 10.0, 6.0},
        {"BPSK31 +10 dB 40 Hz below, off from 6 s", true, -40.0, 10.0, 0.3, 6.0},
    };
    std::vector<kalvibench::BusyRow> rows;
    for (const Line &l : lines) {
        kalvitest::MfskBusyCase c;
        if (l.level > -100.0)
            c.others.push_back(
                {l.bpsk, l.offset, l.level, kalvitest::kBandTexts[l.bpsk ? 1 : 0], l.start, l.stop});
        rows.push_back({l.label, kalvitest::kMfskWanted,
                        [c](unsigned seed) { return kalvitest::MfskBusyBand(c, seed); }});
    }
    kalvibench::BusyBandTable("MFSK16 busy band, the clicked station at -5 dB", {8, 0.0, 170.0},
                              kalvitest::kWantedText, BandTexts(), rows, 6, 9300u);
}

// Clicks off frequency among neighbours: the wanted station at -5 dB
// clicked 10-20 Hz off, with equal BPSK31 stations 50-60 Hz from it on
// both sides (35 Hz or more from the click), and the same click on it
// alone: BPSK31, QPSK31, QPSK63 and MFSK16 (its lowest tone clicked off,
// BPSK31 stations 45-60 Hz outside its tones).
void ClickOffAmongNeighbours()
{
    struct Click {
        double off, below, above;
        bool aloneRow = true; // and the same click on the station alone
    };
    const Click clicks[] = {{10.0, -50.0, 55.0},  {-12.0, -55.0, 50.0}, {15.0, -50.0, 55.0},
                            {-15.0, -55.0, 60.0}, {20.0, -60.0, 55.0},  {-20.0, -55.0, 60.0}};
    // QPSK31 also near half its symbol rate off, where its decoder reads
    // the click as well as the station.
    const Click halfRate[] = {{13.0, -50.0, 55.0}, {17.0, -55.0, 60.0}, {18.0, -50.0, 55.0}};
    // BPSK31 also with the station twice its symbol rate from the one
    // beyond the click (the near line of that one's data a symbol rate
    // from the station's idle line), both ways.
    const Click twiceRate[] = {{12.0, -55.0, 60.0}, {-12.0, -60.0, 55.0}};
    // BPSK31 also clicked on one of the station's idle lines, a station
    // 45 Hz beyond the click.
    const Click onLine[] = {{14.0, -50.0, 60.0}, {-15.0, -60.0, 55.0}};
    // QPSK63 also with the nearer station on the side of the click, whose
    // idle line stands 3 Hz from the station's own.
    const Click nearLine[] = {{10.0, -60.0, 50.0, false}};
    for (const double baud : {0.0, 31.25, 62.5}) {
        const bool qpsk = baud > 0.0;
        std::vector<Click> these(std::begin(clicks), std::end(clicks));
        if (baud == 31.25)
            these.insert(these.end(), std::begin(halfRate), std::end(halfRate));
        if (!qpsk) {
            these.insert(these.end(), std::begin(twiceRate), std::end(twiceRate));
            these.insert(these.end(), std::begin(onLine), std::end(onLine));
        }
        if (baud == 62.5)
            these.insert(these.end(), std::begin(nearLine), std::end(nearLine));
        std::vector<kalvibench::BusyRow> rows;
        for (const Click &k : these)
            for (const bool alone : {false, true}) {
                if (alone && !k.aloneRow)
                    continue;
                char label[64];
                if (alone)
                    std::snprintf(label, sizeof label, "click %+.0f Hz, alone", k.off);
                else
                    std::snprintf(label, sizeof label, "click %+.0f Hz, BPSK31 at %+.0f and %+.0f Hz", k.off,
                                  k.below, k.above);
                kalvitest::BusyBandCase c =
                    alone ? Around({}, qpsk, qpsk ? baud : 31.25)
                          : Around({At(k.below), At(k.above)}, qpsk, qpsk ? baud : 31.25);
                rows.push_back(
                    {label, c.clicked + k.off, [c](unsigned seed) { return kalvitest::BusyBand(c, seed); }});
            }
        const char *name = !qpsk ? "BPSK31" : baud < 40.0 ? "QPSK31" : "QPSK63";
        char title[128];
        std::snprintf(title, sizeof title,
                      "%s clicked off the station among neighbours, the station at -5 dB", name);
        kalvibench::BusyBandTable(title, {qpsk ? 10 : 3, qpsk ? baud : 0.0, 170.0}, kalvitest::kWantedText,
                                  BandTexts(), rows, 6, 9600u);
    }
    // MFSK16: the lowest tone `off` Hz from the click, BPSK31 stations
    // `outside` Hz below the lowest tone and above the highest (234 Hz
    // above it). Clicked above the lowest tone with the stations 50-60 Hz
    // outside, the upper one's lower idle line lies within the carrier's
    // pull beyond the set.
    struct MfskClick {
        double off, outside;
    };
    const MfskClick mfskClicks[] = {{12.0, 45.0},  {-12.0, 45.0}, {15.0, 45.0}, {-15.0, 45.0},
                                    {-12.0, 50.0}, {-17.0, 55.0}, {-20.0, 60.0}};
    std::vector<kalvibench::BusyRow> rows;
    std::vector<double> aloneDone;
    for (const MfskClick &k : mfskClicks)
        for (const bool alone : {false, true}) {
            if (alone && std::find(aloneDone.begin(), aloneDone.end(), k.off) != aloneDone.end())
                continue;
            if (alone)
                aloneDone.push_back(k.off);
            kalvitest::MfskBusyCase c;
            c.wantedOff = k.off;
            if (!alone) {
                c.others.push_back({true, -k.outside, 0.0, kalvitest::kBandTexts[0]});
                c.others.push_back({true, 234.0 + k.outside, 0.0, kalvitest::kBandTexts[1]});
            }
            char label[64];
            if (alone)
                std::snprintf(label, sizeof label, "click %+.0f Hz, alone", -k.off);
            else
                std::snprintf(label, sizeof label, "click %+.0f Hz, BPSK31 %.0f Hz outside the tones", -k.off,
                              k.outside);
            rows.push_back({label, kalvitest::kMfskWanted,
                            [c](unsigned seed) { return kalvitest::MfskBusyBand(c, seed); }});
        }
    kalvibench::BusyBandTable("MFSK16 clicked off the station among neighbours, the station at -5 dB",
                              {8, 0.0, 170.0}, kalvitest::kWantedText, BandTexts(), rows, 6, 9700u);
}

// Overs after digital silence: a clean BPSK31 over with 32 reversals of
// preamble after 1-2.3 s of exact zeros, and the same after band noise
// (the over at +20 dB), clicked 0 to 18 Hz off either way: CER % of the
// whole text over four recordings (the lead varies), as kalvi-rx and as
// the window read.
void AfterSilence()
{
    std::printf("\nBPSK31 after digital silence and after noise (32 reversals, clean over): CER %% over 4 "
                "recordings, kalvi-rx / window\n");
    std::printf("  %-8s %22s %22s\n", "click", "after zeros", "after noise");
    for (double off = -18.0; off <= 18.0; off += 3.0) {
        constexpr int kLeads = 4;
        std::vector<double> cer(2 * 2 * kLeads);
        kalvibench::Parallel(2 * 2 * kLeads, 4u, [&](int i) {
            const bool noise = (i / kLeads) % 2 != 0;
            const int squelch = i / (2 * kLeads) != 0 ? kalvibench::kWindowSquelch : 0;
            kalvitest::SignalShape s;
            s.carrier = 1000.0 - off;
            s.leadSeconds = 1.0 + 0.43 * (i % kLeads);
            s.tailSeconds = 1.0;
            s.preambleBits = 32;
            std::vector<double> audio = kalvitest::BpskSignal(kalvitest::kWantedText, s);
            if (noise)
                kalvitest::AddNoise(audio, kalvitest::OverPower(audio, s), 20.0,
                                    500u + static_cast<unsigned>(i));
            CRxStandalone rx;
            rx.m_Rx.m_SQLevel = squelch;
            rx.Open(3, 1000.0, 0.0, 170.0, 1);
            rx.Feed(audio.data(), audio.size());
            const std::vector<double> flush(2 * 11025, 0.0);
            rx.Feed(flush.data(), flush.size());
            cer[static_cast<size_t>(i)] = AlignedCer(kalvitest::kWantedText, rx.TakeText());
        });
        const auto pooled = [&](int noise, int window) {
            double sum = 0.0;
            for (int k = 0; k < kLeads; k++)
                sum += cer[static_cast<size_t>(window * 2 * kLeads + noise * kLeads + k)];
            return 100.0 * sum / kLeads;
        };
        std::printf("  %+5.0f Hz %10.1f / %9.1f %10.1f / %9.1f\n", off, pooled(0, 0), pooled(0, 1),
                    pooled(1, 0), pooled(1, 1));
        std::fflush(stdout);
    }
}

// Short RTTY overs ("TU", "QRZ?", "R R", "TU K") after 3 s of silence
// (exact zeros, the noise starting with the over) or of noise, read as the
// window reads (squelch at its default, AFC on) and as kalvi-rx does
// (squelch open): in how many recordings of a line each printed the over
// whole (our modulator's transmission, clicked on frequency).
void RttyShortOvers()
{
    constexpr int kSeeds = 16;
    const char *texts[] = {"TU", "QRZ?", "R R", "TU K"};
    std::printf(
        "\nShort RTTY overs, 45.45 Bd / 170 Hz, after 3 s of silence or noise, AFC on: recordings of %d "
        "that printed the over whole, window / kalvi-rx\n",
        kSeeds);
    std::printf("  %-8s %-6s", "before", "SNR");
    for (const char *t : texts)
        std::printf(" %11s", t);
    std::printf("\n");
    for (bool noiseBefore : {false, true})
        for (double snr : {99.0, 3.0, 0.0, -3.0, -5.0}) {
            std::printf("  %-8s %-6s", noiseBefore ? "noise" : "silence",
                        snr > 90.0 ? "clean" : (std::to_string(static_cast<int>(snr)) + " dB").c_str());
            for (const char *t : texts) {
                std::vector<int> window(kSeeds), lib(kSeeds);
                OnTwoThreads(kSeeds, [&](int i) {
                    kalvitest::SignalShape s;
                    s.carrier = 1000.0;
                    s.baud = 0.0;
                    s.leadSeconds = 3.0;
                    s.tailSeconds = 2.0;
                    std::vector<double> audio = kalvitest::Transmit(6, t, 170.0, s);
                    const double power = kalvitest::OverPower(audio, s);
                    // After silence the noise starts with the over.
                    const size_t from = noiseBefore ? 0 : static_cast<size_t>(2.7 * kalvitest::kRate);
                    std::vector<double> noisy(audio.begin() + static_cast<long>(from), audio.end());
                    kalvitest::AddNoise(noisy, power, snr > 90.0 ? 60.0 : snr,
                                        12000u + static_cast<unsigned>(i));
                    std::copy(noisy.begin(), noisy.end(), audio.begin() + static_cast<long>(from));
                    window[i] = ReadAs(6, 0.0, kalvibench::kWindowSquelch, audio, 1000.0).find(t) !=
                                std::string::npos;
                    lib[i] = ReadAs(6, 0.0, 0, audio, 1000.0).find(t) != std::string::npos;
                });
                std::printf(" %5ld / %3ld", static_cast<long>(std::count(window.begin(), window.end(), 1)),
                            static_cast<long>(std::count(lib.begin(), lib.end(), 1)));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
}

void NoiseAlone()
{
    constexpr int kRecordings = 4;
    constexpr double kSeconds = 300.0;
    struct Mode {
        const char *name;
        int mode;
        double speed;
    };
    const Mode modes[] = {{"BPSK31", 3, 0.0},     {"QPSK31", 10, 31.25}, {"QPSK63", 10, 62.5},
                          {"QPSK125", 10, 125.0}, {"MFSK16", 8, 15.625}, {"RTTY 45.45", 6, 0.0}};
    std::printf("\nNoise alone, %d x %.0f s, squelch at its default (%d), AFC on: characters printed "
                "(all / not blank) per recording\n",
                kRecordings, kSeconds, kalvibench::kWindowSquelch);
    for (const Mode &m : modes) {
        std::vector<std::string> got(kRecordings);
        OnTwoThreads(kRecordings, [&](int i) {
            std::vector<double> noise(static_cast<size_t>(kSeconds * kalvitest::kRate), 0.0);
            kalvitest::AddNoise(noise, 8000.0 * 8000.0 / 2.0, -7.0, 1u + static_cast<unsigned>(i));
            got[i] = ReadAs(m.mode, m.speed, kalvibench::kWindowSquelch, noise, 1000.0);
        });
        std::printf("  %-11s", m.name);
        for (const std::string &t : got) {
            const auto shown =
                std::count_if(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
            std::printf(" %4zu /%3ld", t.size(), static_cast<long>(shown));
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // An argument picks the tables by name: "bpsk", "rtty", "qpsk", "mfsk",
    // "start", "offset", "speed", "bpsk-noise", "bpsk-1pct", "qpsk-off",
    // "qpsk125", "qpsk63", "qpsk-start", "bpsk-first", "bpsk-neighbour", "bpsk-busy",
    // "qpsk-busy", "bpsk-midover", "rtty-busy", "mfsk-busy", "rtty-short", "noise",
    // "click-off", "silence", "random", "random-near"; none runs them all.
    // "random" and "random-near" take their options after their name
    // (--per-mode N for a quick look).
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "random")
        return kalvibench::RandomGeometryTable(argc - 2, argv + 2);
    if (only == "random-near") {
        std::vector<const char *> args{"--near"};
        args.insert(args.end(), argv + 2, argv + argc);
        return kalvibench::RandomGeometryTable(static_cast<int>(args.size()), args.data());
    }
    const ModeRun modes[] = {
        {"BPSK31", 3, 0.0, &kBpskWarmUp, &kBpskText, kKeyingVariants, 4, -16, 0},
        {"RTTY 45.45 Bd / 170 Hz", 6, 0.0, &kRttyWarmUp, &kRttyText, kKeyingVariants, 4, -16, 0},
        {"QPSK31", 10, 31.25, &kCodedWarmUp, &kBpskText, kQpskVariants, 3, -20, -4},
        {"MFSK16", 8, 15.625, &kCodedWarmUp, &kBpskText, kMfskVariants, 3, -20, -4},
    };
    const char *keys[] = {"bpsk", "rtty", "qpsk", "mfsk"};
    for (int i = 0; i < 4; i++) {
        if (i == 2) {
            // QPSK31's 1 % point moves by a decibel from one recording to
            // the next: it is pooled over several.
            if (only.empty() || only == keys[i])
                QpskPooledTable();
        } else if (only.empty() || only == keys[i]) {
            CerTable(modes[i], 1);
            CerTable(modes[i], 0);
        }
    }
    if (only.empty() || only == "start")
        StartLoss();
    if (only.empty() || only == "offset")
        OffsetTable();
    if (only.empty() || only == "speed")
        Throughput();
    if (only.empty() || only == "bpsk-noise")
        BpskInNoise();
    if (only.empty() || only == "bpsk-1pct")
        BpskOnePercent();
    if (only.empty() || only == "qpsk-off")
        QpskOffFrequency();
    if (only.empty() || only == "qpsk125")
        QpskFastOffsets(125.0);
    if (only.empty() || only == "qpsk63")
        QpskFastOffsets(62.5);
    if (only.empty() || only == "qpsk-start")
        QpskShortStart();
    if (only.empty() || only == "bpsk-first")
        BpskFirstWord();
    if (only.empty() || only == "bpsk-neighbour")
        BpskNeighbour();
    if (only.empty() || only == "bpsk-busy")
        BpskBusyBand();
    if (only.empty() || only == "qpsk-busy")
        QpskBusyBand();
    if (only.empty() || only == "bpsk-midover")
        MidOverNeighbour();
    if (only.empty() || only == "rtty-busy")
        RttyBusyBand();
    if (only.empty() || only == "mfsk-busy")
        MfskBusyBand();
    if (only.empty() || only == "rtty-short")
        RttyShortOvers();
    if (only.empty() || only == "noise")
        NoiseAlone();
    if (only.empty() || only == "click-off")
        ClickOffAmongNeighbours();
    if (only.empty() || only == "silence")
        AfterSilence();
    if (only.empty()) {
        const char *near[] = {"--near"};
        const int r = kalvibench::RandomGeometryTable(0, nullptr);
        return r != 0 ? r : kalvibench::RandomGeometryTable(1, near);
    }
    return 0;
}
