// Pieces the receive benchmarks share: running cases on a few threads,
// the table of character error rate against the offset from the carrier,
// and the SNR of the 1 % point of a pooled CER row.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kalvibench
{

// The window's squelch level as it opens (the library's default).
constexpr int kWindowSquelch = 300;

// Runs f(i) for i in 0..n-1 on at most `threads` threads.
template <typename F> void Parallel(int n, unsigned threads, F f)
{
    const int t = static_cast<int>(std::max(1u, std::min(threads, std::thread::hardware_concurrency())));
    std::vector<std::thread> workers;
    for (int w = 0; w < t; w++)
        workers.emplace_back([&, w] {
            for (int i = w; i < n; i += t)
                f(i);
        });
    for (std::thread &w : workers)
        w.join();
}

// One row of an offset table: its label (printed as it is) and the
// character error rate (0..1) of the case at an offset (Hz) with its
// index in the offset list.
struct OffsetRow {
    std::string label;
    std::function<double(double offset, int index)> cer;
};

// Prints the title, the header label followed by the offsets (Hz), every
// row's label followed by its CER in percent, and the footer; the cases of
// a row run on `threads` threads.
void OffsetTable(const std::string &title, const std::string &headLabel, const std::vector<double> &offsets,
                 const std::vector<OffsetRow> &rows, unsigned threads, const std::string &footer);

// A table of CER against SNR pooled over several recordings a point: the
// header (its label, then the SNR of every point, `step` dB apart from
// `lowest`) and one row per call from per-file figures (`seeds` files a
// point, point after point). A row prints its label, each point's pooled
// CER in percent (every file's with BENCH_VERBOSE set), then the SNR from
// which every point is at or below 1 %, found between the last point above
// and the first at or below it with the CER taken as linear in dB there
// ("   x.x dB", "   below x.x dB" or "   none").
void PrintPooledHeader(const std::string &label, int points, double lowest, double step);
void PrintPooledRow(const std::string &label, const std::vector<double> &perFile, int seeds, double lowest,
                    double step);

// A busy-band table: the clicked station among others, one line per band.
// Each line's recordings (one per seed) are read by three readers: as
// orvtool kalvi-rx --sq 0 reads (squelch open) with the AFC on and off, and as the
// window reads (AFC on, squelch at its default). A cell shows the CER of
// the wanted text pooled over the recordings and the worst one's, in
// percent, then after a star how many recordings printed a neighbour's
// text (a stretch of one of `neighbourTexts` read with under half its
// characters wrong), blank when none did.
struct BusyRow {
    std::string label;
    double clicked; // Hz: where the wanted station is clicked
    std::function<std::vector<double>(unsigned seed)> mix;
};
struct BusyReader {
    int mode;
    double speed; // baud (0: the mode's own)
    double shift; // Hz (RTTY)
};
void BusyBandTable(const std::string &title, const BusyReader &reader, const std::string &wanted,
                   const std::vector<std::string> &neighbourTexts, const std::vector<BusyRow> &rows,
                   int seeds, unsigned firstSeed);

} // namespace kalvibench
