// MFSK16, RTTY, GMSK and FSK receive figures, run by hand:
// build/bin/bench_kalvi64_rx_mfsk [mfsk|offset|rtty|start|fsk|window]
//
// The MFSK16 and RTTY signals are another station's, from the tests'
// independent generator (continuous-phase MFSK16 from its published
// definition; 45.45 Bd ITA2 RTTY with 1.5 stop bits, mark high and low),
// with half a second of noise before them; GMSK and FSK come from our own
// modulator. A receive channel reads them as kalvi-rx does (AFC on unless
// said, squelch at the level named).
// 1. "mfsk": MFSK16 character error rate against SNR in 2500 Hz, -16 to
//    -11 dB in half decibels, pooled over eight seeded recordings a point,
//    on frequency and 3 Hz off, AFC on and off; the 1 % CER point.
// 2. "offset": MFSK16 and RTTY (both marks) CER against offset, -25 to
//    +25 Hz, clean and at 0 dB.
// 3. "rtty": RTTY characters lost at the start with the window's default
//    squelch and with it open, 20 dB down to -5 dB, mark high and low.
// 4. "start": MFSK16 and RTTY characters lost at the start and stray
//    characters printed before the first one sent, 0/10/20 Hz off, default
//    squelch.
// 5. "fsk": GMSK and FSK characters lost at the start 0, 10, 15 and 20 Hz
//    off, clean, at 10 dB and at 0 dB.
// 6. "window": weak MFSK16 (-13 and -10 dB, on frequency and 10 Hz either side)
//    with noise before and after the over, read with the squelch open (as
//    kalvi-rx reads) and at its default (as the window reads): the CER over
//    48 recordings and the recordings that print anything after the over.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/mode_names.h"
#include "core/rx_set.h"
#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"
#include "rx_bench_common.h"
#include "rx_signal.h"
#include "rx_signal_mfsk.h"

namespace
{

using kalvitest::kRate;

const int kDefaultSquelch = CRxSet().m_SQLevel;

const std::string kText =
    "CQ CQ DE EA4XYZ EA4XYZ PSE K. The quick brown fox jumps over the lazy dog 0123456789. "
    "Name Juan, QTH Madrid, rig 100 W into a dipole. Thanks for the QSO, 73 and good DX! "
    "RST 599 599. QRZ? de EA4XYZ, hw cpy? BTU. Sri, QRM here; pse rpt ur call. SK\n";
const std::string kRttyText =
    "CQ CQ DE EA4XYZ EA4XYZ PSE K. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789. "
    "NAME JUAN, QTH MADRID, RIG 100 W INTO A DIPOLE. RST 599 599. QRZ? DE EA4XYZ. SK\n";

struct Signal {
    int mode;       // 8 MFSK16 upper sideband, 6 RTTY
    bool lowerMark; // RTTY only
    double offset;  // Hz from 1000
    double snr;     // dB
    unsigned seed;
};

std::vector<double> Make(const Signal &s, const std::string &text)
{
    kalvitest::SignalShape shape;
    shape.carrier = 1000.0 + s.offset;
    shape.leadSeconds = 0.0;
    shape.tailSeconds = 0.0;
    shape.amplitude = 8000.0;
    std::vector<double> sig;
    if (s.mode == 8) {
        shape.preambleBits = 32;
        shape.postambleBits = 120;
        sig = kalvitest::Mfsk16Signal(text, shape);
    } else {
        shape.baud = 45.45;
        sig = kalvitest::ItaRttySignal(text, s.lowerMark, shape);
    }
    std::vector<double> audio = kalvitest::AfterNoise(sig, shape, 0.5, s.snr, s.seed);
    audio.insert(audio.end(), static_cast<size_t>(4 * kRate), 0.0);
    return audio;
}

std::string Receive(const std::vector<double> &audio, int mode, int afc, int squelch)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, 1000.0, mode == 6 ? 45.45 : 0.0, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    return rx.TakeText();
}

// Runs f(i) for i in 0..n-1 on a few threads.
template <typename F> void Parallel(int n, F f)
{
    kalvibench::Parallel(n, 3u, f);
}

void MfskSnrTable()
{
    constexpr int kSeeds = 8;
    const double lo = -16.0, step = 0.5;
    const int points = 11;
    std::printf("\nMFSK16 (another station's signal), CER against SNR in 2500 Hz, %d recordings of %zu "
                "characters a point\n",
                kSeeds, kText.size());
    char head[64];
    std::snprintf(head, sizeof head, "%-22s", "SNR dB");
    kalvibench::PrintPooledHeader(head, points, lo, step);
    for (int afc : {1, 0}) {
        for (double offset : {0.0, 3.0}) {
            std::vector<double> cer(points * kSeeds);
            Parallel(points * kSeeds, [&](int i) {
                const int p = i / kSeeds;
                const Signal s{8, false, offset, lo + p * step, 500u + static_cast<unsigned>(i)};
                cer[i] = kalvitest::AlignedCharErrorRate(kText, Receive(Make(s, kText), 8, afc, 0));
            });
            char name[64];
            std::snprintf(name, sizeof name, "%s, AFC %s", offset == 0.0 ? "on frequency" : "3 Hz off",
                          afc ? "on" : "off");
            char label[64];
            std::snprintf(label, sizeof label, "%-22s", name);
            kalvibench::PrintPooledRow(label, cer, kSeeds, lo, step);
        }
    }
    std::printf("(CER in percent)\n");
}

void OffsetTable()
{
    struct Row {
        const char *name;
        int mode;
        bool lowerMark;
        double snr;
    };
    const Row rows[] = {{"MFSK16 clean", 8, false, 60},         {"MFSK16 0 dB", 8, false, 0},
                        {"RTTY mark high clean", 6, false, 60}, {"RTTY mark high 0 dB", 6, false, 0},
                        {"RTTY mark low clean", 6, true, 60},   {"RTTY mark low 0 dB", 6, true, 0}};
    std::vector<kalvibench::OffsetRow> table;
    for (const Row &r : rows) {
        char label[32];
        std::snprintf(label, sizeof label, "%-24s", r.name);
        table.push_back(
            {label, [r](double offset, int i) {
                 const std::string &text = r.mode == 8 ? kText : kRttyText;
                 const Signal s{r.mode, r.lowerMark, offset, r.snr, 900u + static_cast<unsigned>(i)};
                 const int mode = r.mode == 6 && r.lowerMark ? 5 : r.mode;
                 const std::string got = Receive(Make(s, text), mode, 1, 0);
                 if (std::getenv("BENCH_VERBOSE"))
                     std::printf("[%s %+.0f Hz: %s]\n", r.name, offset, got.c_str());
                 return kalvitest::AlignedCharErrorRate(text, got);
             }});
    }
    char head[32];
    std::snprintf(head, sizeof head, "%-24s", "offset Hz");
    kalvibench::OffsetTable("\nCER against offset (Hz), AFC on, squelch open\n", head,
                            {-25, -20, -15, -10, -5, -3, 0, 3, 5, 10, 15, 20, 25}, table, 3u,
                            "(CER in percent)\n");
}

// Characters of the text lost at the start of what was received, and
// characters printed before the first one that came from the text.
void Loss(const std::string &text, const std::string &got, size_t &lost, size_t &stray)
{
    lost = 0;
    size_t at = std::string::npos;
    while (lost < text.size() && (at = got.find(text.substr(lost, 6))) == std::string::npos)
        lost++;
    stray = at == std::string::npos ? got.size() : at;
}

void RttyStart()
{
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    const double snrs[] = {20, 10, 5, 0, -3, -5};
    constexpr int kSeeds = 4;
    std::printf("\nRTTY 45.45 Bd / 170 Hz on frequency, characters lost at the start (of %zu) / stray before "
                "the first, summed over %d recordings, by SNR dB\n%-28s",
                text.size(), kSeeds, "");
    for (double s : snrs)
        std::printf("%8.0f", s);
    std::printf("\n");
    for (bool lowerMark : {false, true}) {
        for (int squelch : {kDefaultSquelch, 0}) {
            const int n = static_cast<int>(std::size(snrs)) * kSeeds;
            std::vector<size_t> lost(n), stray(n);
            Parallel(n, [&](int i) {
                const Signal s{6, lowerMark, 0.0, snrs[i / kSeeds], 300u + static_cast<unsigned>(i)};
                Loss(text, Receive(Make(s, text), lowerMark ? 5 : 6, 1, squelch), lost[i], stray[i]);
            });
            char name[64];
            std::snprintf(name, sizeof name, "mark %s, squelch %d", lowerMark ? "low" : "high", squelch);
            std::printf("%-28s", name);
            for (size_t p = 0; p < std::size(snrs); p++) {
                size_t l = 0, st = 0;
                for (int k = 0; k < kSeeds; k++) {
                    l += lost[p * kSeeds + k];
                    st += stray[p * kSeeds + k];
                }
                std::printf("%5zu/%-2zu", l, st);
            }
            std::printf("\n");
        }
    }
}

void StartTable()
{
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    const double offsets[] = {0, 3, -3, 5, -5, 7, -7, 10, -10, 20, -20};
    std::printf("\nCharacters lost at the start / stray characters before it, squelch %d, AFC on, 10 dB\n",
                kDefaultSquelch);
    std::printf("%-14s", "offset Hz");
    for (double o : offsets)
        std::printf("%8.0f", o);
    std::printf("\n");
    for (int mode : {8, 6}) {
        std::vector<size_t> lost(std::size(offsets)), stray(std::size(offsets));
        Parallel(static_cast<int>(std::size(offsets)), [&](int i) {
            const Signal s{mode, false, offsets[i], 10.0, 700u + static_cast<unsigned>(i)};
            const std::string got = Receive(Make(s, text), mode, 1, kDefaultSquelch);
            Loss(text, got, lost[i], stray[i]);
            if (std::getenv("BENCH_VERBOSE"))
                std::printf("[%s %+.0f Hz: %s]\n", mode == 8 ? "MFSK16" : "RTTY", offsets[i], got.c_str());
        });
        std::printf("%-14s", mode == 8 ? "MFSK16" : "RTTY");
        for (size_t i = 0; i < std::size(offsets); i++)
            std::printf("%5zu/%-2zu", lost[i], stray[i]);
        std::printf("\n");
    }
}

void FskStart()
{
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    const double offsets[] = {0, 10, -10, 15, -15, 20, -20};
    constexpr int kSeeds = 4;
    std::printf(
        "\nGMSK and FSK 31.25 Bd (our modulator, AFC on, half a second of noise first): characters lost "
        "at the start (of %zu), summed over %d recordings\n%-14s",
        text.size(), kSeeds, "offset Hz");
    for (double o : offsets)
        std::printf("%6.0f", o);
    std::printf("\n");
    for (int mode : {0, 1}) {
        for (double snr : {60.0, 10.0, 0.0}) {
            const int n = static_cast<int>(std::size(offsets)) * kSeeds;
            std::vector<size_t> lost(n);
            Parallel(n, [&](int i) {
                kalvitest::SignalShape s;
                s.carrier = 1000.0 + offsets[i / kSeeds];
                s.baud = 0.0;
                s.leadSeconds = 0.0;
                s.tailSeconds = 0.0;
                std::vector<double> audio = kalvitest::AfterNoise(
                    kalvitest::Transmit(mode, text, 170.0, s), s, 0.5, snr, 1200u + static_cast<unsigned>(i));
                audio.insert(audio.end(), static_cast<size_t>(2 * kRate), 0.0);
                size_t stray;
                Loss(text, Receive(audio, mode, 1, 0), lost[i], stray);
            });
            std::printf("%-5s %3.0f dB  ", g_tModeNames[mode], snr);
            for (size_t p = 0; p < std::size(offsets); p++) {
                size_t l = 0;
                for (int k = 0; k < kSeeds; k++)
                    l += lost[p * kSeeds + k];
                std::printf("%6zu", l);
            }
            std::printf("\n");
        }
    }
}

void WindowAndLibrary()
{
    constexpr int kSeeds = 48;
    const std::string over = "the quick brown fox jumps over the lazy dog 73\n";
    std::printf(
        "\nMFSK16, noise 1 s before and 3 s after the over, %d recordings a line: CER %% (mean, worst) "
        "and recordings that print after the over\n",
        kSeeds);
    std::printf("  %-7s %6s %5s %14s %8s\n", "squelch", "offset", "SNR", "CER", "after");
    for (int squelch : {0, kDefaultSquelch}) {
        for (double offset : {0.0, -10.0, 10.0}) {
            for (double snr : {-13.0, -10.0}) {
                std::vector<double> cer(kSeeds);
                std::vector<int> after(kSeeds);
                kalvibench::Parallel(kSeeds, 4u, [&](int i) {
                    kalvitest::SignalShape s;
                    s.carrier = 1000.0 + offset;
                    s.leadSeconds = s.tailSeconds = 0.0;
                    s.postambleBits = 120;
                    std::vector<double> audio = kalvitest::Mfsk16Signal(over, s);
                    const double power = kalvitest::MeanSquare(audio, 0, audio.size());
                    audio.insert(audio.begin(), static_cast<size_t>(kRate), 0.0);
                    audio.insert(audio.end(), static_cast<size_t>(3.0 * kRate), 0.0);
                    kalvitest::AddNoise(audio, power, snr, 6500u + static_cast<unsigned>(i));
                    // Then silence while the decoder lets go of what it holds.
                    audio.insert(audio.end(), static_cast<size_t>(4.0 * kRate), 0.0);
                    const std::string got = Receive(audio, 8, 1, squelch);
                    const kalvitest::Stretch st = kalvitest::AlignedStretch(over, got);
                    cer[i] = static_cast<double>(st.distance) / over.size();
                    after[i] =
                        got.find_first_not_of(" \n", std::min(got.size(), st.end)) != std::string::npos;
                });
                double mean = 0.0, worst = 0.0;
                for (double c : cer) {
                    mean += c / kSeeds;
                    worst = std::max(worst, c);
                }
                std::printf("  %7d %+4.0f Hz %5.0f %7.1f %6.1f %8ld\n", squelch, offset, snr, 100.0 * mean,
                            100.0 * worst, std::count(after.begin(), after.end(), 1));
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "mfsk")
        MfskSnrTable();
    if (only.empty() || only == "offset")
        OffsetTable();
    if (only.empty() || only == "rtty")
        RttyStart();
    if (only.empty() || only == "start")
        StartTable();
    if (only.empty() || only == "fsk")
        FskStart();
    if (only.empty() || only == "window")
        WindowAndLibrary();
    return 0;
}
