// Transmit side of the codec: one whole transmission per call (what the
// program does once per slot), and message packing and unpacking alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "brisa64.h"
#include "call_cache.h"
#include "message.h"

static void BM_EncodeTransmission(benchmark::State &state)
{
    const int protocol = static_cast<int>(state.range(0));
    std::vector<int16_t> out(250000);
    for (auto _ : state) {
        int32_t n =
            ft8d_encode("K1ABC EA1ABC R-08", protocol, out.data(), static_cast<int32_t>(out.size()), 1500);
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(protocol ? "FT8" : "FT4");
}
BENCHMARK(BM_EncodeTransmission)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_PackAndUnpack(benchmark::State &state)
{
    const char *messages[] = {"CQ EA1ABC IN73", "K1ABC EA1ABC R-08", "CQ PJ4/K1ABC", "TNX 73 GL"};
    char text[FTX_MESSAGE_TEXT_SIZE];
    size_t i = 0;
    for (auto _ : state) {
        payload77 p{};
        ftx_message_encode(&p, &kCallCacheHooks, messages[i++ % 4]);
        ftx_message_decode(&p, &kCallCacheHooks, text, sizeof text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PackAndUnpack);
