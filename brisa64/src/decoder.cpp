// Receive handle: block buffering of the fed audio and the decode call.
// Nothing is decoded yet: ft8d_decode writes no line, but keeps the
// output-buffer rule and ages the callsign table as every decode call must.
#include "decoder.h"

#include <new>

#include "call_cache.h"
#include "decode_output.h"
#include "ftx_tables.h"

#if !BRISA64_DEEP
std::atomic<int32_t> g_ft8d_sic_enabled{1};
#endif

ft8d_decoder *decoder_create(int32_t protocol)
{
    std::unique_ptr<ft8d_decoder> h(new (std::nothrow) ft8d_decoder());
    if (!h)
        return nullptr;
    h->protocol = protocol != 0 ? 1 : 0;
    h->block_size = h->protocol ? FT8_SYMBOL_SAMPLES : FT4_SYMBOL_SAMPLES;
    h->max_blocks = h->protocol ? FT8_SLOT_BLOCKS : FT4_SLOT_BLOCKS;
    h->block.reset(new (std::nothrow) float[h->block_size]());
    if (!h->block)
        return nullptr;
    return h.release();
}

void decoder_destroy(ft8d_decoder *h) { delete h; }

void decoder_reset(ft8d_decoder *h)
{
    h->num_blocks = 0;
    h->fill = 0;
}

int32_t decoder_process(ft8d_decoder *h, const int16_t *samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        h->block[h->fill++] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
        if (h->fill == h->block_size) {
            if (h->num_blocks < h->max_blocks)
                ++h->num_blocks;
            h->fill = 0;
        }
    }
    return h->num_blocks;
}

int32_t decoder_decode(ft8d_decoder *, char *outbuf, int32_t outsize)
{
    DecodeOutput out(outbuf, outsize);
    call_cache_age();
    return out.lines();
}
