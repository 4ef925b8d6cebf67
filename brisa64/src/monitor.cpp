// Spectrogram monitor over kissfft's real FFT: every time sub-step the
// sliding frame of two blocks is windowed (sin^2, normalised so the weights
// sum to 1), transformed, and each bin's power stored as a byte of half-dB
// steps.
#include "monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ftx_tables.h"

namespace
{

// Builds a spectrogram one audio block at a time. monitor_init derives the dimensions from the
// setup, allocates the buffers and fills the window; monitor_process then slides new samples into
// a history frame and writes the next block of bytes. wf.num_blocks is the position in the slot,
// shared with the optional baseband store, and monitor_reset takes it back to 0. Buffers start
// zero-filled, so the first frames see silence before the first block.
template <typename T> T *alloc_zeroed(size_t count)
{
    return static_cast<T *>(std::calloc(count, sizeof(T)));
}

} // namespace

bool monitor_init(monitor_state *me, const monitor_setup *setup)
{
    *me = monitor_state{};
    if (setup->time_osr < 1 || setup->freq_osr < 1 || setup->sample_rate < 1)
        return false;
    const bool ft8 = setup->protocol != 0;
    const float slot_time = ft8 ? FT8_SLOT_TIME : FT4_SLOT_TIME;
    me->symbol_period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    // For 200 to 3000 Hz and a 0.16 s symbol the products are 32 and 480, so the bins run from 32
    // up to but not including 481, 449 in all.
    me->min_bin = static_cast<int32_t>(setup->f_min * me->symbol_period);
    me->max_bin = static_cast<int32_t>(setup->f_max * me->symbol_period) + 1;
    me->block_size = static_cast<int32_t>(setup->sample_rate * me->symbol_period + 0.5f);
    me->subblock_size = me->block_size / setup->time_osr;
    me->nfft = me->block_size * setup->freq_osr;
    me->fft_norm = 2.0f / static_cast<float>(me->nfft);
    // The highest FFT output read is max_bin * freq_osr - 1, which must lie within the nfft / 2 +
    // 1 outputs: 962 against 1921 for FT8 at 12000 Hz, 3000 Hz and freq_osr 2. kissfft's real
    // transform also needs an even size.
    if (me->subblock_size < 1 || me->nfft % 2 != 0 || me->max_bin * setup->freq_osr > me->nfft / 2 + 1)
        return false;

    spectrogram &wf = me->wf;
    wf.max_blocks = static_cast<int32_t>(slot_time / me->symbol_period);
    wf.num_blocks = 0;
    wf.num_bins = me->max_bin - me->min_bin;
    wf.time_osr = setup->time_osr;
    wf.freq_osr = setup->freq_osr;
    wf.block_stride = setup->time_osr * setup->freq_osr * wf.num_bins;
    wf.protocol = ft8 ? 1 : 0;

    me->window = alloc_zeroed<float>(me->nfft);
    me->last_frame = alloc_zeroed<float>(me->nfft);
    me->timedata = alloc_zeroed<float>(me->nfft);
    me->freqdata = alloc_zeroed<kiss_fft_cpx>(me->nfft / 2 + 1);
    me->fft_cfg = kiss_fftr_alloc(me->nfft, 0, nullptr, nullptr);
    wf.mag = alloc_zeroed<uint8_t>(wf.size());
    // monitor_free can clean up a partial set, because the state was reset to null pointers at the
    // start.
    if (!me->window || !me->last_frame || !me->timedata || !me->freqdata || !me->fft_cfg || !wf.mag) {
        monitor_free(me);
        return false;
    }
    const double pi = std::acos(-1.0);
    // sin^2 averages 1/2 over the frame, so its sum is nfft / 2 and the factor 2 / nfft brings it
    // to 1.
    for (int i = 0; i < me->nfft; ++i) {
        const double s = std::sin(pi * i / me->nfft);
        me->window[i] = static_cast<float>(me->fft_norm * s * s);
    }
    const int standard_block = ft8 ? FT8_SYMBOL_SAMPLES : FT4_SYMBOL_SAMPLES;
    // In other setups bb stays null and initialisation still succeeds, with a spectrogram only.
    if (setup->keep_audio && setup->sample_rate == FTX_SAMPLE_RATE && me->block_size == standard_block) {
        me->bb = baseband_create(wf.protocol);
        if (!me->bb) {
            monitor_free(me);
            return false;
        }
    }
    return true;
}

void monitor_free(monitor_state *me)
{
    baseband_free(me->bb);
    me->bb = nullptr;
    std::free(me->wf.mag);
    kiss_fftr_free(me->fft_cfg);
    std::free(me->freqdata);
    std::free(me->timedata);
    std::free(me->last_frame);
    std::free(me->window);
    me->wf.mag = nullptr;
    me->fft_cfg = nullptr;
    me->freqdata = nullptr;
    me->timedata = nullptr;
    me->last_frame = nullptr;
    me->window = nullptr;
}

void monitor_reset(monitor_state *me)
{
    // Old bytes stay in mag; only blocks below num_blocks count as filled.
    me->wf.num_blocks = 0;
    if (me->bb)
        baseband_reset(me->bb);
}

void monitor_process(monitor_state *me, const float *block)
{
    spectrogram &wf = me->wf;
    if (wf.num_blocks >= wf.max_blocks)
        return;
    if (me->bb)
        baseband_store(me->bb, wf.num_blocks, block);
    const int sub = me->subblock_size;
    size_t offset = static_cast<size_t>(wf.num_blocks) * static_cast<size_t>(wf.block_stride);
    for (int s = 0; s < wf.time_osr; ++s) {
        // Slide the frame by one sub-block and append the new samples.
        std::memmove(me->last_frame, me->last_frame + sub,
                     sizeof(float) * static_cast<size_t>(me->nfft - sub));
        std::memcpy(me->last_frame + me->nfft - sub, block + s * sub,
                    sizeof(float) * static_cast<size_t>(sub));
        // The windowed copy has its own buffer, so last_frame keeps the raw samples for the next
        // slide.
        for (int i = 0; i < me->nfft; ++i)
            me->timedata[i] = me->window[i] * me->last_frame[i];
        kiss_fftr(me->fft_cfg, me->timedata, me->freqdata);

        for (int f = 0; f < wf.freq_osr; ++f) {
            uint8_t *row = wf.mag + offset;
            for (int k = me->min_bin; k < me->max_bin; ++k) {
                // The FFT is freq_osr times finer than the bins, so the sub-steps interleave: with
                // freq_osr 2, k 32 and f 1 read output 65.
                const kiss_fft_cpx c = me->freqdata[k * wf.freq_osr + f];
                const float power = c.r * c.r + c.i * c.i;
                // The 1e-12 keeps the logarithm finite in silence and sets the -120 dB floor,
                // which maps to byte 0; -40 dB becomes 2 * -40 + 240 = 160.
                const float db = 10.0f * std::log10(1e-12f + power);
                const int value = static_cast<int>(2.0f * db + 240.0f);
                row[k - me->min_bin] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
            offset += static_cast<size_t>(wf.num_bins);
        }
    }
    ++wf.num_blocks;
}
