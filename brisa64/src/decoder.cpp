// Receive handle: block buffering of the fed audio into the spectrogram
// monitor, and the decode call.
#include "decoder.h"

#include <new>

#include "call_cache.h"
#include "decode_output.h"
#include "decode_passes.h"
#include "ftx_tables.h"

#if !BRISA64_DEEP
std::atomic<int32_t> g_ft8d_sic_enabled{1};
#endif

namespace
{

constexpr float kMonitorMinFreq = 200.0f;
constexpr float kMonitorMaxFreq = 3000.0f;

bool sic_enabled()
{
#if BRISA64_DEEP
    return false;
#else
    return g_ft8d_sic_enabled.load() == 1;
#endif
}

} // namespace

ft8d_decoder *decoder_create(int32_t protocol)
{
    std::unique_ptr<ft8d_decoder> h(new (std::nothrow) ft8d_decoder());
    if (!h)
        return nullptr;
    h->protocol = protocol != 0 ? 1 : 0;
    const monitor_setup setup{kMonitorMinFreq,           kMonitorMaxFreq,           FTX_SAMPLE_RATE,
                              BRISA64_TIME_OVERSAMPLING, BRISA64_FREQ_OVERSAMPLING, h->protocol};
    monitor_setup spectrogram_only = setup;
    spectrogram_only.keep_audio = false;
    // The cleaned audio is searched in half-symbol steps by both builds:
    // the refinement on the audio finds the start to a fraction of that
    // anyway, and half the rows make each round's rebuild and search half
    // as long.
    spectrogram_only.time_osr = 2;
    if (!monitor_init(&h->monitor, &setup) || !monitor_init(&h->scratch, &spectrogram_only))
        return nullptr;
    h->block_size = h->monitor.block_size;
    h->fill = 0;
    h->block.reset(new (std::nothrow) float[h->block_size]());
    if (!h->block)
        return nullptr;
    return h.release();
}

void decoder_destroy(ft8d_decoder *h)
{
    delete h;
}

void decoder_reset(ft8d_decoder *h)
{
    monitor_reset(&h->monitor);
    h->fill = 0;
}

int32_t decoder_process(ft8d_decoder *h, const int16_t *samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        h->block[h->fill++] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
        if (h->fill == h->block_size) {
            monitor_process(&h->monitor, h->block.get());
            h->fill = 0;
        }
    }
    return h->monitor.wf.num_blocks;
}

int32_t decoder_decode(ft8d_decoder *h, char *outbuf, int32_t outsize)
{
    DecodeOutput out(outbuf, outsize);
    ftx_decode_passes(&h->monitor, &h->scratch, out, BRISA64_DEEP != 0, sic_enabled);
    call_cache_age();
    return out.lines();
}
