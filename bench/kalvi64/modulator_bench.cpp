// Transmit audio: output samples per second of CMODFSK::Do for each mode
// family, with the encoder coding text all the time (the host hands over
// the next character whenever the queue runs empty). Target: over 1 100 000
// samples per second on one core, 100 times the 11025 Hz output rate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/modfsk.h"
#include "core/varicode.h"

namespace
{

const char kText[] = "CQ CQ CQ de EA4XYZ EA4XYZ pse k 73 ";

int NextChar(void *ctx)
{
    size_t &i = *static_cast<size_t *>(ctx);
    const int c = static_cast<unsigned char>(kText[i]);
    i = (i + 1) % (sizeof(kText) - 1);
    return c;
}

void BM_Modulator(benchmark::State &state)
{
    // The VariCode table in memory only: no file next to the benchmark.
    if (g_VariCode.m_Max == 0)
        g_VariCode.Generate(CVARICODE::kTableSize);
    const int mode = static_cast<int>(state.range(0));
    CMODFSK m;
    m.m_Mode = mode;
    m.m_Speed = mode == 5 ? 45.45 : 31.25;
    m.Create();
    size_t next = 0;
    m.m_Encode.SetHost(NextChar, &next);
    m.Reset();
    m.m_Encode.Reset(0);
    constexpr int kBlock = 2048; // one output buffer of the engine
    double sink = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; i++)
            sink += m.Do();
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(std::string("mode ") + std::to_string(mode));
}

void BM_Carrier(benchmark::State &state)
{
    CMODFSK m;
    m.Reset();
    double sink = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < 2048; i++)
            sink += m.DoCarrier();
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}

} // namespace

// GMSK, FSK, FSK-W, BPSK, rtty-L, mfsk-U, qpsk-U.
BENCHMARK(BM_Modulator)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Arg(10);
BENCHMARK(BM_Carrier);
