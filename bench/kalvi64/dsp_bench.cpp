// Per-sample cost of the modem's blocks (ns per sample) and of one spectrum
// (us per 2048-point Calc). Targets: the 192-tap notch filter under 200 ns
// per sample, Calc under 50 us.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/agc.h"
#include "core/fft.h"
#include "core/filter_design.h"
#include "core/fir2.h"
#include "core/iir.h"
#include "core/notches.h"

namespace
{

// One second of a 1500 Hz tone with some hum, in sample units.
const std::vector<double> &Input()
{
    static const std::vector<double> samples = [] {
        std::vector<double> v(11025);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = 12000 * std::sin(2 * std::numbers::pi * 1500 * i / 11025.0) +
                   800 * std::sin(2 * std::numbers::pi * 50 * i / 11025.0);
        return v;
    }();
    return samples;
}

template <typename Step> void PerSample(benchmark::State &state, Step step)
{
    const std::vector<double> &x = Input();
    double sink = 0.0;
    for (auto _ : state) {
        for (double v : x)
            sink += step(v);
        benchmark::DoNotOptimize(sink);
    }
    // Seconds of CPU per sample (printed as e.g. 70n for 70 ns).
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(x.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Fir2_64Taps(benchmark::State &state)
{
    CFIR2 fir;
    fir.Create(64, kFirBandPass, 11025, 1200, 1800, 60, 1.0);
    PerSample(state, [&](double v) { return fir.Do(v); });
}

void BM_Iir_10thOrder(benchmark::State &state)
{
    CIIR iir;
    iir.Create(0, 2700, 11025, 10, 1, 0.1);
    PerSample(state, [&](double v) { return iir.Do(v); });
}

void BM_Notch_192Taps(benchmark::State &state)
{
    CNotches notches;
    notches.Add(1000, 0);
    notches.Add(2300, 0);
    PerSample(state, [&](double v) { return notches.m_FIR.Do(v); });
}

void BM_Agc(benchmark::State &state)
{
    CAGC agc;
    agc.SetCarrierFreq(1500);
    PerSample(state, [&](double v) { return agc.Do(v); });
}

void BM_FftCalc_2048(benchmark::State &state)
{
    CFFT fft;
    const std::vector<double> &x = Input();
    std::vector<double> block(2048);
    std::vector<int> out(744);
    for (auto _ : state) {
        std::copy(x.begin(), x.begin() + 2048, block.begin());
        fft.Calc(block.data(), 743, 1090, 0, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_Fir2_64Taps);
BENCHMARK(BM_Iir_10thOrder);
BENCHMARK(BM_Notch_192Taps);
BENCHMARK(BM_Agc);
BENCHMARK(BM_FftCalc_2048)->Unit(benchmark::kMicrosecond);
