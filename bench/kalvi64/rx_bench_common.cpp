// Receive benchmark tables shared by bench_kalvi64_rx and
// bench_kalvi64_rx_mfsk (CER in percent, offsets in Hz, SNR in dB).
#include "rx_bench_common.h"

#include <cstdio>
#include <cstdlib>

namespace kalvibench
{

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
    const int points = static_cast<int>(perFile.size()) / seeds;
    std::vector<double> cer(points, 0.0);
    for (int p = 0; p < points; p++) {
        for (int k = 0; k < seeds; k++)
            cer[p] += perFile[p * seeds + k];
        cer[p] /= seeds;
        std::printf("%6.1f", 100.0 * cer[p]);
    }
    int first = points;
    while (first > 0 && cer[first - 1] <= 0.01)
        first--;
    if (first == points) {
        std::printf("   none\n");
    } else if (first == 0) {
        std::printf("   below %.1f dB\n", lowest);
    } else {
        const double a = cer[first - 1], b = cer[first];
        std::printf("   %.1f dB\n", lowest + (first - 1) * step + step * (a - 0.01) / (a - b));
    }
}

} // namespace kalvibench
