// The receive handle behind ft8d_decoder and the operations the exports
// forward to. Audio arrives in pieces of any size and is cut into blocks of
// one symbol period; every full block becomes one spectrogram row.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "build_config.h"
#include "monitor.h"

struct ft8d_decoder {
    monitor_state monitor;          // spectrogram of the slot fed so far
    int32_t protocol = 1;           // 1 FT8, 0 FT4
    int32_t block_size = 0;         // samples per block: 1920 FT8, 576 FT4
    int32_t fill = 0;               // samples already in block, 0..block_size - 1
    std::unique_ptr<float[]> block; // the partly filled block, samples scaled to +-1
    // Spectrogram only, of the audio with decoded signals taken out; the
    // slot's audio itself is held once, in the monitor.
    monitor_state scratch;

    ft8d_decoder() = default;
    ft8d_decoder(const ft8d_decoder &) = delete;
    ft8d_decoder &operator=(const ft8d_decoder &) = delete;
    ~ft8d_decoder()
    {
        monitor_free(&monitor);
        monitor_free(&scratch);
    }
};

// Null when memory runs out.
ft8d_decoder *decoder_create(int32_t protocol);
void decoder_destroy(ft8d_decoder *h);
void decoder_reset(ft8d_decoder *h);
// Feeds count (> 0) samples; returns the blocks held.
int32_t decoder_process(ft8d_decoder *h, const int16_t *samples, int32_t count);
// Decodes into outbuf (outsize > 0) under the output-buffer rule and ages
// the callsign table; returns the number of lines.
int32_t decoder_decode(ft8d_decoder *h, char *outbuf, int32_t outsize);

#if !BRISA64_DEEP
// Interference cancellation (second decode pass) on or off, for every
// handle of this library; 1 at load.
extern std::atomic<int32_t> g_ft8d_sic_enabled;
#endif
