// Receive benchmark tables shared by bench_kalvi64_rx and
// bench_kalvi64_rx_mfsk (CER in percent, offsets in Hz, SNR in dB).
#include "rx_bench_common.h"

#include <cstdio>
#include <cstdlib>

#include "core/rx_standalone.h"
#include "rx_aligned_cer.h"

namespace kalvibench
{

// Prints receive benchmark tables to stdout as fixed-width text. The offset and busy-band tables
// run their own cases through Parallel, where each case writes only the result slot of its own
// index, and print a row once the threads have joined, so output order does not depend on timing.
// The pooled table does no decoding: its caller passes finished error rates, and prints the header
// with the same lowest and step as the rows so that the columns match. Rates stay fractions from 0
// to 1 until they are printed.
void OffsetTable(const std::string &title, const std::string &headLabel, const std::vector<double> &offsets,
                 const std::vector<OffsetRow> &rows, unsigned threads, const std::string &footer)
{
    std::printf("%s%s", title.c_str(), headLabel.c_str());
    for (double o : offsets)
        std::printf("%6.0f", o);
    std::printf("\n");
    const int n = static_cast<int>(offsets.size());
    for (const OffsetRow &r : rows) {
        std::vector<double> cer(offsets.size());
        Parallel(n, threads, [&](int i) { cer[i] = r.cer(offsets[i], i); });
        std::printf("%s", r.label.c_str());
        for (double c : cer)
            std::printf("%6.1f", 100.0 * c);
        std::printf("\n");
    }
    std::printf("%s", footer.c_str());
}

void PrintPooledHeader(const std::string &label, int points, double lowest, double step)
{
    std::printf("%s", label.c_str());
    for (int p = 0; p < points; p++)
        std::printf("%6.1f", lowest + p * step);
    std::printf("   1%% point\n");
}

void PrintPooledRow(const std::string &label, const std::vector<double> &perFile, int seeds, double lowest,
                    double step)
{
    std::printf("%s", label.c_str());
    if (std::getenv("BENCH_VERBOSE"))
        for (size_t i = 0; i < perFile.size(); i++)
            std::printf("[%.1f dB seed %zu: %.1f] ", lowest + static_cast<double>(i / seeds) * step,
                        i % seeds, 100.0 * perFile[i]);
    // Integer division drops an incomplete last point, and seeds must not be zero. The array holds
    // all seeds of point 0, then those of point 1: with 8 seeds, element 19 is point 2, seed 3.
    const int points = static_cast<int>(perFile.size()) / seeds;
    std::vector<double> cer(points, 0.0);
    for (int p = 0; p < points; p++) {
        for (int k = 0; k < seeds; k++)
            cer[p] += perFile[p * seeds + k];
        cer[p] /= seeds;
        std::printf("%6.1f", 100.0 * cer[p]);
    }
    // Walks down from the highest SNR, so a low point that dips under 1 % by chance does not count
    // if a higher one is above it again.
    int first = points;
    while (first > 0 && cer[first - 1] <= 0.01)
        first--;
    if (first == points) {
        std::printf("   none\n");
    } else if (first == 0) {
        std::printf("   below %.1f dB\n", lowest);
    } else {
        // Here a is above 0.01 and b at or below it, so the divisor is positive. With lowest -16,
        // step 0.5, first 4, a 0.03 and b 0.005 this gives -14.5 + 0.5 * 0.02 / 0.025 = -14.1 dB.
        const double a = cer[first - 1], b = cer[first];
        std::printf("   %.1f dB\n", lowest + (first - 1) * step + step * (a - 0.01) / (a - b));
    }
}

namespace
{

// Builds a new receiver for every call, so parallel cases share no receiver object and no text
// carries over between recordings.
std::string ReadBusy(const BusyReader &r, double clicked, int afc, int squelch,
                     const std::vector<double> &audio)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(r.mode, clicked, r.speed, r.shift, afc);
    rx.Feed(audio.data(), audio.size());
    // The decoders' delay, as kalvi-rx and digi-rx read silence after a file.
    const std::vector<double> flush(4 * 11025, 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

} // namespace

void BusyBandTable(const std::string &title, const BusyReader &reader, const std::string &wanted,
                   const std::vector<std::string> &neighbourTexts, const std::vector<BusyRow> &rows,
                   int seeds, unsigned firstSeed)
{
    struct Column {
        const char *name;
        int afc, squelch;
    };
    const Column columns[] = {
        {"kalvi-rx AFC on", 1, 0}, {"kalvi-rx AFC off", 0, 0}, {"window", 1, kWindowSquelch}};
    std::printf(
        "\n%s: CER %% pooled over %d recordings (worst), * recordings that printed a neighbour's text\n",
        title.c_str(), seeds);
    std::printf("  %-40s", "band");
    for (const Column &c : columns)
        std::printf(" %20s", c.name);
    std::printf("\n");
    for (const BusyRow &row : rows) {
        const int n = static_cast<int>(std::size(columns)) * seeds;
        std::vector<double> cer(static_cast<size_t>(n));
        // Ints rather than bools, because vector<bool> packs neighbouring elements together and
        // threads writing them would race.
        std::vector<int> printed(static_cast<size_t>(n));
        Parallel(n, 2u, [&](int i) {
            const Column &c = columns[i / seeds];
            // The seed depends only on i % seeds, so all three readers are given the same seeds
            // and their columns can be compared.
            const std::vector<double> audio = row.mix(firstSeed + static_cast<unsigned>(i % seeds));
            const std::string got = ReadBusy(reader, row.clicked, c.afc, c.squelch, audio);
            cer[static_cast<size_t>(i)] = kalvitest::AlignedCer(wanted, got);
            for (const std::string &t : neighbourTexts)
                if (kalvitest::AlignedCer(t, got) < 0.5)
                    printed[static_cast<size_t>(i)] = 1;
        });
        std::printf("  %-40s", row.label.c_str());
        for (size_t k = 0; k < std::size(columns); k++) {
            double sum = 0.0, worst = 0.0;
            int stars = 0;
            for (int s = 0; s < seeds; s++) {
                const size_t i = k * static_cast<size_t>(seeds) + static_cast<size_t>(s);
                sum += cer[i];
                worst = std::max(worst, cer[i]);
                stars += printed[i];
            }
            char cell[40];
            // The blanks in the other branch are as wide as a star with a one-digit count, which
            // keeps the figures aligned.
            if (stars)
                std::snprintf(cell, sizeof cell, "%5.1f (%5.1f) *%d", 100.0 * sum / seeds, 100.0 * worst,
                              stars);
            else
                std::snprintf(cell, sizeof cell, "%5.1f (%5.1f)   ", 100.0 * sum / seeds, 100.0 * worst);
            std::printf(" %20s", cell);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace kalvibench
