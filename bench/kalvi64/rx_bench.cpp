// Receive benchmarks, run by hand: build/bin/bench_kalvi64_rx [points]
//
// 1. Character error rate against SNR in 2500 Hz (white Gaussian noise,
//    -16 to 0 dB in 1 dB steps) for BPSK31 and RTTY 45.45 Bd / 170 Hz, each
//    on frequency, 20 Hz off and with the sender's clock +-1000 ppm off:
//    the modulator's transmission through noise into a receive channel
//    (squelch always open, AFC on). A few seconds of text lead so that the
//    AFC and clock can settle; the CER counts the measured text only (at
//    least 300 characters per point), aligned within the received text.
//    Printed: the CER table and the lowest SNR from which every point is
//    at or below 1 %.
// 2. Seconds of audio decoded per second of processor time for one channel
//    per mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/mode_names.h"
#include "core/rx_standalone.h"
#include "rx_signal.h"

namespace
{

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
const std::string kRttyWarmUp = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY DE EA4XYZ\n";

// Edit distance of the sent text to the best-matching stretch of the
// received text, over the sent length: characters received before and
// after the stretch cost nothing.
double AlignedCer(const std::string &sent, const std::string &got)
{
    const size_t n = sent.size(), m = got.size();
    std::vector<size_t> prev(m + 1, 0), cur(m + 1);
    for (size_t i = 1; i <= n; i++) {
        cur[0] = i;
        for (size_t j = 1; j <= m; j++) {
            const size_t sub = prev[j - 1] + (sent[i - 1] == got[j - 1] ? 0 : 1);
            cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    return static_cast<double>(*std::min_element(prev.begin(), prev.end())) / n;
}

struct Variant {
    const char *name;
    double offset;
    double ppm;
};
const Variant kVariants[] = {{"on frequency", 0.0, 0.0},
                             {"20 Hz off", 20.0, 0.0},
                             {"+1000 ppm", 0.0, 1000.0},
                             {"-1000 ppm", 0.0, -1000.0}};

struct ModeRun {
    const char *name;
    int mode;
    const std::string *warmUp;
    const std::string *text;
};

double RunPoint(const ModeRun &m, const Variant &v, double snr, unsigned seed)
{
    kalvitest::SignalShape s;
    s.carrier = 1750.0 + v.offset;
    s.clockPpm = v.ppm;
    s.baud = 0.0;
    s.leadSeconds = 1.0;
    s.amplitude = 8000.0;
    std::vector<double> audio = kalvitest::Transmit(m.mode, *m.warmUp + *m.text, 170.0, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    const double power = kalvitest::MeanSquare(audio, lead, end);
    kalvitest::AddNoise(audio, power, snr, seed);
    CRxStandalone rx;
    rx.Open(m.mode, 1750.0, 0.0, 170.0, 1);
    rx.Feed(audio.data(), audio.size());
    return AlignedCer(*m.text, rx.TakeText());
}

void CerTable(const ModeRun &m, int lowest)
{
    const int points = 0 - lowest + 1;
    std::printf("\n%s: character error rate (%zu characters a point) against SNR in 2500 Hz\n", m.name,
                m.text->size());
    std::printf("%-14s", "SNR dB");
    for (int p = 0; p < points; p++)
        std::printf("%6d", lowest + p);
    std::printf("   1%% CER from\n");
    for (const Variant &v : kVariants) {
        std::vector<double> cer(points);
        std::vector<std::thread> workers;
        const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < threads; t++) {
            workers.emplace_back([&, t] {
                for (int p = static_cast<int>(t); p < points; p += static_cast<int>(threads))
                    cer[p] = RunPoint(m, v, lowest + p, 1000u + static_cast<unsigned>(p));
            });
        }
        for (std::thread &w : workers)
            w.join();
        std::printf("%-14s", v.name);
        for (double c : cer)
            std::printf("%6.1f", 100.0 * c);
        int from = points;
        while (from > 0 && cer[from - 1] <= 0.01)
            from--;
        if (from < points)
            std::printf("   %d dB\n", lowest + from);
        else
            std::printf("   none\n");
    }
    std::printf("(CER in percent)\n");
}

void Throughput()
{
    std::printf("\nOne channel, seconds of audio decoded per second (noisy signal, 60 s):\n");
    for (int mode = 0; mode < kModeCount; mode++) {
        kalvitest::SignalShape s;
        s.baud = 0.0;
        std::string text;
        while (text.size() < 400)
            text += "CQ CQ DE EA4XYZ PSE K ";
        std::vector<double> audio = kalvitest::Transmit(mode, text, 170.0, s);
        audio.resize(static_cast<size_t>(60 * kalvitest::kRate), 0.0);
        kalvitest::AddNoise(audio, 8000.0 * 8000.0 / 2.0, 0.0, 77);
        CRxStandalone rx;
        rx.Open(mode, 1750.0, 0.0, 170.0, 1);
        const auto t0 = Clock::now();
        rx.Feed(audio.data(), audio.size());
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("  %-7s %8.0f x real time\n", g_tModeNames[mode], 60.0 / secs);
    }
    std::printf("(QPSK and MFSK: front end and spectrum only; their decoders deliver nothing yet)\n");
}

} // namespace

int main(int argc, char **argv)
{
    const int lowest = argc > 1 ? -std::abs(std::atoi(argv[1])) : -16;
    const ModeRun modes[] = {{"BPSK31", 3, &kBpskWarmUp, &kBpskText},
                             {"RTTY 45.45 Bd / 170 Hz", 6, &kRttyWarmUp, &kRttyText}};
    for (const ModeRun &m : modes)
        CerTable(m, lowest);
    Throughput();
    return 0;
}
